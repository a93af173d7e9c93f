#pragma once

#include "device/devicebackend.h"

#include <QByteArray>

#include <memory>

// The device helper process's side: requests read from the application's
// socket are run on a backend over libimobiledevice, for the one phone the
// helper was started for, each on a worker thread of its own (a call blocked
// on one service leaves the others of the phone free), and answered on the
// same socket.
namespace amd::helper {

class Server
{
public:
    // backend: the libimobiledevice backend of this process; device: its
    // handle of the phone.
    Server(int fd, std::shared_ptr<DeviceBackend> backend, DeviceHandle device);
    ~Server();

    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Serves until the application closes its end or sends a broken frame.
    void run();

private:
    struct Pool;
    void serve(QByteArray payload);
    bool send(const QByteArray &frame);

    int m_fd;
    std::shared_ptr<DeviceBackend> m_backend;
    DeviceHandle m_device;
    std::unique_ptr<Pool> m_pool;
};

// The helper's main: arguments "--fd N --udid U --parent PID [--memory-mb M]".
int helperMain(int argc, char **argv);

} // namespace amd::helper
