#pragma once

#include "device/jobs/devicejob.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <memory>

namespace amd {
class AirTrafficHostHelper;
class BaseInfo;
} // namespace amd

// The storage board of one connected phone: its own media-library host
// connection (opened by a device job, since it reads over the file service),
// then a one-second poll of the phone's stored metrics until they arrive.
// Where the backend has no such host, the poll has a device job make the
// metrics from the phone's services instead (AssetMetricsReader) and store
// them where the host's would be. One object per connection owns its reader
// and its timers; deleting it stops both, so nothing of one phone outlives
// its page. Deleting it never waits for the phone: a connection still being
// made, or figures still being read, are dropped by their job when it ends.
class PRDeviceBoard : public QObject
{
    Q_OBJECT

public:
    PRDeviceBoard(int deviceId, const QString &udid, QObject *parent = nullptr);
    ~PRDeviceBoard() override;

    // Opens the connection; once it stands, the poll starts after
    // startDelayMs(). A connection that cannot be made leaves the bar as it is.
    void startBoardMessage();

    int deviceId() const { return m_deviceId; }

    // The wait between the connection and the first poll (5 s; tests shorten it).
    static int startDelayMs();
    static void setStartDelayMs(int ms);

Q_SIGNALS:
    // The phone's metrics, once; the poll has stopped.
    void metricsArrived(const QVariantMap &metrics);

private:
    // The connection once it stands: its helper (which reads for the phone's
    // values) and those values.
    struct Connection
    {
        std::shared_ptr<amd::AirTrafficHostHelper> helper;
        std::shared_ptr<amd::BaseInfo> info;
    };
    static Connection startBoardMessageThread(const QString &udid, int deviceId);
    void BoardMessageTimer_hander();
    // Starts the job that makes the metrics, unless one runs or the phone
    // gave nothing kMaxReadings times.
    void makeBoardInfo();

    static constexpr int kMaxReadings = 3;

    const int m_deviceId;
    const QString m_udid;
    bool m_started = false;
    bool m_madeHere = false; // the metrics are made from the phone's services
    bool m_reading = false;  // its job runs
    int m_readings = 0;
    Connection m_connection;
    QTimer m_boardTimer;
    devjobs::JobLane m_lane{this};
};
