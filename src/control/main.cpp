// The life of a run: the command line, banner, parameters, set-up, loop, stop.
#include <cstdio>

#include "../exchange/exchange.h"
#include "../report/report.h"
#include "../socket/console.h"
#include "../socket/interrupts.h"
#include "../sweep/sweep.h"
#include "control.h"
#include "messages.h"

int main(int argc, char* argv[])
{
    int SentCount = 0;
    int ReceivedCount = 0;
    int MessageLength = 0;
    char Answer[2] = {'Y', '\0'};
    AddressRecord ServerAddress;

    HoldStandardDescriptors();
    SetUpStreams();
    CatchInterrupts(ClientSocket);
    SetSeriesDescriber(DescribeProbeSeries);
    int ScannedValues = ScanStartupParameters(argc, argv);
    ReportBegin();
    AnswerInformationRequest();
    Say(MsgStartBanner);
    GetStartupParameters(ScannedValues);
    if (Given.ListenText != nullptr)
        StopClient(RunListener());
    if (SweepAsked())
        StopClient(RunSweep());
    SetUpEndpoint(ServerAddress);
    StopClient(RunExchangeLoop(ServerAddress, Answer, SentCount, ReceivedCount, MessageLength));
}
