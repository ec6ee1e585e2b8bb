// Messages of program control, in the order a run prints them.
#pragma once

#define MsgStartBanner "\nSTARTING - Korrapin\n\n"
#define MsgMissingParameters "\nMissing Required Startup Parameters! Program Aborting\n"
#define MsgUsage "\nUsage: run VELDRAX  -i [IpAddr] -p [IpPort]\n\n"
#define MsgValueTooLong "Korrapin: The %s value is longer than %d characters. Program Aborting\n"
#define MsgOutputFailed "Korrapin: Error writing standard output: %s. Program Aborting\n"
#define MsgStopBanner "\nSTOPPING - Korrapin\n\n"
