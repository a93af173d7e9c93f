// The process that talks to one phone for the application (see
// device/imobiledevice/helperbackend.h): whatever the phone's replies do to
// the libraries that parse them happens here.
#include "device/imobiledevice/helperserver.h"

int main(int argc, char **argv)
{
    return amd::helper::helperMain(argc, argv);
}
