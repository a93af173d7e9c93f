#pragma once

// Replies of a hostile phone, shared by lockdown and the services: a property
// list nested far deeper than any real one, a frame announcing gigabytes, and
// a connection that never answers. Tests of the application's defences ask
// for them through PhoneOptions::serviceOptions (see where each is read).

#include "tools/standin/standinservice.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace standin::hostile {

// Whether the option key (a name or a list of names, as "CutReply" takes
// them) names this reply or service.
bool names(const QVariantMap &options, const QString &key, const QString &name);

// A binary property list: the dictionary fields (string, integer and bool
// values) with deepKey's value arrays nested levels deep, one in the next,
// the innermost empty. Written iteratively, so no recursion depth of the
// stand-in's own limits what it sends.
QByteArray deepPlist(const QVariantMap &fields, const QString &deepKey, qint64 levels);

// "DeepReplyLevels": how deep a deep reply nests (100000 unless set).
qint64 deepLevels(const QVariantMap &options);

// A frame whose 4-byte big-endian length announces "HugeReplyBytes" (up to
// 4 GiB - 1), followed by "HugeReplySendBytes" bytes of junk (as many as
// announced unless set), sent in pieces so that none of it is held at once.
// False once the client or the phone has gone.
bool sendHugeReply(ServiceStream &stream, const QVariantMap &options, const std::function<bool()> &gone);

// Answers nothing more: takes whatever the client sends until it hangs up
// or the phone leaves (an unplug or the stand-in's stop shuts the socket,
// which ends the wait).
void holdOpen(ServiceStream &stream);

} // namespace standin::hostile
