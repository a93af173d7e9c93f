#pragma once

// What the stand-in's own tests share: one scenario for the whole program,
// and a stand-in running on a private socket whose address this process and
// the tools it starts read from USBMUXD_SOCKET_ADDRESS.

#include "tools/devicegen/devicescenario.h"
#include "tools/standin/standinphone.h"

#include "platform/scratchfolder.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

namespace standintest {

// Each plug works on a copy of its own.
inline const QString &scenario()
{
    static ScratchFolder folder;
    static const QString path = [] {
        const QString made = folder.filePath(QStringLiteral("phone"));
        QString error;
        return devicegen::writeScenario({made, 1}, nullptr, &error) ? made : QString();
    }();
    return path;
}

struct ToolRun
{
    int exitCode = -1;
    QString output;
};

class StandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_FALSE(scenario().isEmpty());
        socketPath = m_dir.filePath(QStringLiteral("mux.sock"));
        ASSERT_TRUE(standIn.start(socketPath)) << qPrintable(standIn.errorString());
        ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + socketPath).toLocal8Bit().constData(), 1);
    }

    void plug(const standin::PhoneOptions &options = {})
    {
        device = standIn.plug(scenario(), options);
        ASSERT_NE(device, 0u) << qPrintable(standIn.errorString());
        udid = standIn.udid(device);
    }

    // Starts one of libimobiledevice's tools against the stand-in.
    void start(QProcess *process, const QString &program, const QStringList &arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("USBMUXD_SOCKET_ADDRESS"), QStringLiteral("UNIX:") + socketPath);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, arguments);
    }

    static ToolRun finish(QProcess *process, int timeoutMs = 60000)
    {
        if (!process->waitForFinished(timeoutMs)) {
            process->kill();
            process->waitForFinished();
            return {-1, QStringLiteral("(did not finish)")};
        }
        return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
                QString::fromUtf8(process->readAll())};
    }

    ToolRun run(const QString &program, const QStringList &arguments = {})
    {
        QProcess process;
        start(&process, program, arguments);
        return finish(&process);
    }

    ToolRun pair() { return run(QStringLiteral("idevicepair"), {QStringLiteral("pair")}); }

    ScratchFolder m_dir;
    standin::StandIn standIn;
    QString socketPath;
    quint32 device = 0;
    QString udid;
};

} // namespace standintest
