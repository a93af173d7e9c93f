/*
 * Turns the backend's numeric results into error kinds, and can attach the phone's own error name
 * and description as detail. That text is made one line, cut to a bound and stripped of
 * replacement characters before it is kept. reason() prefers this detail and falls back to the
 * backend's text for the code.
 */
#include "device/amd/serviceerror.h"

#include "device/devicebackend.h"
#include "platform/plaintext.h"

namespace amd {

ServiceError ServiceError::fromBackend(int code)
{
    using K = Kind;
    // Several codes share a kind: a timeout and a phone that does not answer are both Stalled, and
    // an I/O error and a lost connection are both BrokenConnection.
    switch (code) {
    case kBackendOk: return {};
    case kBackendNoDevice: return ServiceError(K::PhoneGone, code);
    case kBackendNotConnected: return ServiceError(K::BrokenConnection, code);
    case kBackendInvalidArgument: return ServiceError(K::InvalidArgument, code);
    case kBackendUnsupported: return ServiceError(K::Unsupported, code);
    case kBackendIoError: return ServiceError(K::BrokenConnection, code);
    case kBackendTimeout: return ServiceError(K::Stalled, code);
    case kBackendNotFound: return ServiceError(K::NotFound, code);
    case kBackendPairingFailed: return ServiceError(K::NotTrusted, code);
    // The phone would not open a session or start the service it was asked for.
    case kBackendSessionFailed:
    case kBackendServiceFailed: return ServiceError(K::Refused, code);
    case kBackendTrustPending: return ServiceError(K::TrustPending, code);
    case kBackendPasscodeLocked: return ServiceError(K::Locked, code);
    case kBackendTrustDenied: return ServiceError(K::TrustDenied, code);
    case kBackendNotAnswering: return ServiceError(K::Stalled, code);
    case kBackendBadReply:
    case kBackendSentTooMuch: return ServiceError(K::BadReply, code);
    case kBackendFileTooLarge: return ServiceError(K::Unsupported, code);
    default: break;
    }
    // An unlisted code counts as Refused and keeps the backend's own text for it as its detail.
    return ServiceError(K::Refused, code, deviceBackend().errorText(code));
}

ServiceError ServiceError::fromPhone(int code, const QString &phoneError, const QString &phoneDescription)
{
    ServiceError error = fromBackend(code);
    const QString words = phoneWords(phoneError, phoneDescription);
    // A success stays a success whatever the phone wrote, and empty words keep the detail that
    // fromBackend set.
    if (error.failed() && !words.isEmpty())
        error.m_detail = words;
    return error;
}

namespace {

// At most maxChars of the phone's text on one line, its controls dropped:
// looked at only as far as a few times the bound, whatever the phone sent.
QString plainPiece(const QString &text, qsizetype maxChars)
{
    // Only the first four times the bound is read: with a bound of 100, at most 400 characters are
    // looked at, however long the phone's text is.
    QString line = PlainText::oneLine(text.left(4 * maxChars));
    line.remove(QChar(QChar::ReplacementCharacter));
    return PlainText::elided(line.simplified(), maxChars);
}

} // namespace

QString ServiceError::phoneWords(const QString &phoneError, const QString &phoneDescription)
{
    const QString name = plainPiece(phoneError, kMaxErrorNameChars);
    // Without an error name, the description alone is dropped.
    if (name.isEmpty())
        return {};
    const QString description = plainPiece(phoneDescription, kMaxDescriptionChars);
    // A name and a description come out as "name (description)"; a description that cleans down to
    // nothing leaves the name alone.
    return description.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, description);
}

QString ServiceError::phoneWords(const QVariantMap &answer)
{
    const QVariant error = answer.value(QStringLiteral("Error"));
    // An Error that is missing or not a string means the answer carries no words.
    if (error.metaType().id() != QMetaType::QString)
        return {};
    const QVariant description = answer.value(QStringLiteral("ErrorDescription"));
    return phoneWords(error.toString(),
                      description.metaType().id() == QMetaType::QString ? description.toString() : QString());
}

QString ServiceError::reason() const
{
    // The phone's or backend's detail wins over the generic text for the code.
    return m_detail.isEmpty() ? backendErrorText(code()) : m_detail;
}

} // namespace amd
