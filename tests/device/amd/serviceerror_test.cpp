/*
 * Checks how amd::ServiceError turns backend codes and the phone's own error words into a Kind, a
 * code and a detail text. The mapping test swaps in a backend that has words for one extra code
 * and restores the former backend afterwards, so fromBackend can be seen reading the installed
 * backend's errorText. The second test feeds fromPhone and phoneWords long, control-laden and
 * wrongly typed input, and checks how the result is bounded and cleaned.
 */
#include "tests/device/amd/fakebackend.h"

#include "device/amd/serviceerror.h"

#include <gtest/gtest.h>

namespace {

using Kind = amd::ServiceError::Kind;

// A backend with words for one code of its library's own.
class WordyBackend : public FakeBackend
{
public:
    static constexpr int kLibraryCode = -0x1003;
    // Any code but kLibraryCode gets an empty text, which is what leaves the detail empty for the
    // table's codes and for -0x5000 below.
    QString errorText(int code) const override
    {
        return code == kLibraryCode ? QStringLiteral("lockdown: invalid host id") : QString();
    }
};

class ServiceErrorMapping : public ::testing::Test
{
protected:
    // setDeviceBackend hands back the backend it replaces; keeping it lets TearDown put it back so
    // later tests do not run against WordyBackend.
    void SetUp() override { m_previous = amd::setDeviceBackend(std::make_shared<WordyBackend>()); }
    void TearDown() override { amd::setDeviceBackend(m_previous); }

private:
    std::shared_ptr<amd::DeviceBackend> m_previous;
};

} // namespace

TEST_F(ServiceErrorMapping, EachBackendCodeHasItsKind)
{
    const struct
    {
        int code;
        Kind kind;
    } table[] = {
        {amd::kBackendNoDevice, Kind::PhoneGone},
        {amd::kBackendNotConnected, Kind::BrokenConnection},
        {amd::kBackendInvalidArgument, Kind::InvalidArgument},
        {amd::kBackendUnsupported, Kind::Unsupported},
        {amd::kBackendIoError, Kind::BrokenConnection},
        {amd::kBackendTimeout, Kind::Stalled},
        {amd::kBackendNotFound, Kind::NotFound},
        {amd::kBackendPairingFailed, Kind::NotTrusted},
        {amd::kBackendSessionFailed, Kind::Refused},
        {amd::kBackendServiceFailed, Kind::Refused},
        {amd::kBackendTrustPending, Kind::TrustPending},
        {amd::kBackendPasscodeLocked, Kind::Locked},
        {amd::kBackendTrustDenied, Kind::TrustDenied},
    };
    // Each row must keep its code both as backendCode and as code, carry no detail, and agree with
    // the free isTrustQuestion on whether it is a trust question.
    for (const auto &row : table) {
        // Names the failing row's code in any failure message.
        SCOPED_TRACE(row.code);
        const amd::ServiceError error = amd::ServiceError::fromBackend(row.code);
        EXPECT_EQ(error.kind(), row.kind);
        EXPECT_EQ(error.backendCode(), row.code);
        EXPECT_EQ(error.code(), row.code);
        EXPECT_TRUE(error.detail().isEmpty());
        EXPECT_EQ(error.isTrustQuestion(), amd::isTrustQuestion(row.code));
    }

    // kBackendOk is no failure: ok() holds and code() is 0.
    const amd::ServiceError none = amd::ServiceError::fromBackend(amd::kBackendOk);
    EXPECT_TRUE(none.ok());
    EXPECT_EQ(none.code(), 0);

    // A library's own code is the phone saying no, in the library's words.
    const amd::ServiceError library = amd::ServiceError::fromBackend(WordyBackend::kLibraryCode);
    EXPECT_EQ(library.kind(), Kind::Refused);
    EXPECT_EQ(library.backendCode(), WordyBackend::kLibraryCode);
    EXPECT_EQ(library.detail(), QStringLiteral("lockdown: invalid host id"));
    // WordyBackend has no words for this code, so no detail is made up.
    EXPECT_TRUE(amd::ServiceError::fromBackend(-0x5000).detail().isEmpty());

    // A failure of the layer's own still shows as a failure where a page
    // wants a code.
    EXPECT_EQ(amd::ServiceError(Kind::LocalFile).code(), 1);
}

// The phone's words are its text: one plain line, its controls gone, each
// piece bounded, and only a text "Error" counts (a backend's closing status
// carries a number there).
TEST(ServiceError, ThePhonesWordsArePlainBoundedAndKeepTheCodesKind)
{
    const amd::ServiceError refused = amd::ServiceError::fromPhone(
        amd::kBackendServiceFailed, QStringLiteral("ApplicationVerificationFailed"),
        QStringLiteral("Failed to verify\n<b>code</b>\x1b[31m signature\u202E."));
    EXPECT_EQ(refused.kind(), Kind::Refused);
    EXPECT_EQ(refused.backendCode(), amd::kBackendServiceFailed);
    // The name comes first and the description follows in parentheses. The newline, ESC and U+202E
    // are dropped without a space, so "verify\n<b>" becomes "verify<b>" and "\x1b[31m" keeps only
    // "[31m". Markup stays as plain text.
    EXPECT_EQ(refused.detail(), QStringLiteral("ApplicationVerificationFailed (Failed to verify<b>code</b>[31m "
                                               "signature.)"));
    // With no description only the name is left, without the parentheses.
    EXPECT_EQ(amd::ServiceError::fromPhone(amd::kBackendNotFound, QStringLiteral("InstallationLookupFailed"), {})
                  .detail(),
              QStringLiteral("InstallationLookupFailed"));
    // With neither a name nor a description the kind still follows the code.
    EXPECT_EQ(amd::ServiceError::fromPhone(amd::kBackendNotFound, {}, {}).kind(), Kind::NotFound);
    // The code decides success: kBackendOk stays ok even though the phone sent an error name.
    EXPECT_TRUE(amd::ServiceError::fromPhone(amd::kBackendOk, QStringLiteral("Late"), {}).ok());

    const QString words = amd::ServiceError::phoneWords(QString(1000, QLatin1Char('E')), QString(100000, QLatin1Char('d')));
    // 1000 and 100000 characters are each cut to their caps; the 3 allows for " (" and ")" around
    // the description.
    EXPECT_LE(words.size(), amd::ServiceError::kMaxErrorNameChars + amd::ServiceError::kMaxDescriptionChars + 3);
    // An integer Error, as in a backend's closing status, yields no words.
    EXPECT_TRUE(amd::ServiceError::phoneWords(QVariantMap{{QStringLiteral("Error"), -13}}).isEmpty());
    // A description that is not text is dropped, leaving the name alone.
    EXPECT_EQ(amd::ServiceError::phoneWords(QVariantMap{{QStringLiteral("Error"), QStringLiteral("UnknownCommand")},
                                                        {QStringLiteral("ErrorDescription"), 5}}),
              QStringLiteral("UnknownCommand"));
}
