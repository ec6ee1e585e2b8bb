// The ending of a run.
#include <cstdio>

#include "control.h"
#include "messages.h"

void StopClient(int status)
{
    if (ClientSocket != INVALID_SOCKET) {
        shutdown(ClientSocket, SD_BOTH);
        closesocket(ClientSocket);
    }
    std::printf(MsgStopBanner);
    EndProcess(status);
}
