// The ending of a run.
#include <cstdio>

#include "../report/report.h"
#include "control.h"
#include "messages.h"

void StopClient(int status)
{
    status = ReportEnd(status);
    if (ClientSocket != INVALID_SOCKET) {
        shutdown(ClientSocket, SD_BOTH);
        closesocket(ClientSocket);
    }
    if (!Given.MachineOutput)
        std::printf(MsgStopBanner);
    EndProcess(status);
}
