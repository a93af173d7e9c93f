/*
 * Returns the simulated backend when the environment asks for one, otherwise the backend that runs
 * device calls in helper processes.
 */
#include "device/defaultbackend.h"

#include "device/imobiledevice/helperbackend.h"
#include "device/simulated/simulatedbackend.h"

namespace amd {

std::shared_ptr<DeviceBackend> makeDefaultDeviceBackend()
{
    if (auto simulated = makeSimulatedBackendFromEnvironment())
        return simulated;
    return makeHelperBackend();
}

} // namespace amd
