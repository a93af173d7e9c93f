#include "device/status/prdeviceboard.h"

#include "device/amd/airtraffichosthelper.h"
#include "device/amd/baseinfo.h"
#include "device/amd/deviceitem.h"
#include "device/amd/devicemanager.h"
#include "device/status/assetmetricsreader.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> s_startDelayMs{5000};

} // namespace

PRDeviceBoard::PRDeviceBoard(int deviceId, const QString &udid, QObject *parent)
    : QObject(parent)
    , m_deviceId(deviceId)
    , m_udid(udid)
{
    m_boardTimer.setInterval(1000);
    connect(&m_boardTimer, &QTimer::timeout, this, &PRDeviceBoard::BoardMessageTimer_hander);
}

PRDeviceBoard::~PRDeviceBoard()
{
    m_boardTimer.stop();
    // Ends the host connection (a blocked read returns) and joins its reader.
    m_connection = {};
}

int PRDeviceBoard::startDelayMs()
{
    return s_startDelayMs.load();
}

void PRDeviceBoard::setStartDelayMs(int ms)
{
    s_startDelayMs = ms;
}

void PRDeviceBoard::startBoardMessage()
{
    if (m_started)
        return;
    m_started = true;
    if (!amd::deviceBackend().hasMediaLibraryHost()) {
        // No host will send the metrics: the board makes them from the
        // phone's services when the timer first asks for them.
        m_madeHere = true;
        QTimer::singleShot(startDelayMs(), this, [this] {
            m_boardTimer.start();
            BoardMessageTimer_hander();
        });
        return;
    }
    // A connection that stands once the board went is dropped on the job's
    // thread.
    m_lane.start(
        m_deviceId, [udid = m_udid](devjobs::JobControl &job) { return startBoardMessageThread(udid, job.deviceId()); },
        [this](const Connection &connection, const devjobs::JobError &error) {
            if (error.failed() || !connection.helper)
                return;
            m_connection = connection;
            QTimer::singleShot(startDelayMs(), this, [this] { m_boardTimer.start(); });
        });
}

PRDeviceBoard::Connection PRDeviceBoard::startBoardMessageThread(const QString &udid, int deviceId)
{
    auto helper = std::make_shared<amd::AirTrafficHostHelper>();
    if (helper->connect(udid, deviceId) != 0) {
        std::puts("AirTrafficHost init failed");
        std::fflush(stdout);
        return {};
    }
    helper->startReader();
    const auto item = DeviceManager::instance().findItem(deviceId);
    return Connection{item ? std::move(helper) : nullptr, item ? item->baseInfo() : nullptr};
}

void PRDeviceBoard::BoardMessageTimer_hander()
{
    const std::optional<QVariantMap> metrics = m_connection.info ? m_connection.info->boardInfo() : std::nullopt;
    if (!metrics) {
        if (m_madeHere)
            makeBoardInfo();
        return;
    }
    // The board is filled once per connection.
    m_boardTimer.stop();
    Q_EMIT metricsArrived(*metrics);
}

void PRDeviceBoard::makeBoardInfo()
{
    // One reading at a time, and a phone whose services give nothing is not
    // asked again every second.
    if (m_reading || m_readings >= kMaxReadings)
        return;
    m_reading = true;
    ++m_readings;
    m_lane.start(
        m_deviceId,
        [](devjobs::JobControl &job) {
            const auto item = DeviceManager::instance().findItem(job.deviceId());
            const std::shared_ptr<amd::BaseInfo> info = item ? item->baseInfo() : nullptr;
            // A board shown again for the same phone takes what an earlier
            // one made.
            if (!info || info->boardInfo())
                return Connection{nullptr, info};
            auto reader = std::make_shared<AssetMetricsReader>(job.deviceId());
            job.onCancel([reader](devjobs::JobError::Kind) { reader->cancel(); });
            const std::optional<QVariantMap> metrics = reader->read();
            // Kept where the host's metrics would be: the timer's next ask
            // takes them the one way it takes those.
            if (metrics && !job.cancelled())
                info->setBoardInfo(*metrics);
            return Connection{nullptr, info};
        },
        [this](const Connection &connection, const devjobs::JobError &error) {
            m_reading = false;
            if (error.ok() && connection.info)
                m_connection = connection;
        });
}
