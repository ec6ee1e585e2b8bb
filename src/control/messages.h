// Messages of program control, in the order a run prints them.
#pragma once

#define MsgStartBanner "\nSTARTING - Korrapin\n\n"
#define MsgMissingParameters "\nMissing Required Startup Parameters! Program Aborting\n"
#define MsgUsage "\nUsage: run VELDRAX  -i [IpAddr] -p [IpPort]\n\n"
#define MsgValueTooLong "Korrapin: The %s value is longer than %d characters. Program Aborting\n"
#define MsgOutputFailed "Korrapin: Error writing standard output: %s. Program Aborting\n"
#define MsgStopBanner "\nSTOPPING - Korrapin\n\n"

// The long options
#define MsgBadEscape "Korrapin: The %s value has a bad escape at character %d. Program Aborting\n"
#define MsgFileUnreadable "Korrapin: The %s value can't be read: %s. Program Aborting\n"
#define MsgDatagramTooLong "Korrapin: The %s value makes a datagram longer than %d bytes. Program Aborting\n"
#define MsgValueMissing "Korrapin: The %s option needs a value. Program Aborting\n"
#define MsgValueUnwanted "Korrapin: The %s option takes no value. Program Aborting\n"
#define MsgBadWait "Korrapin: The %s value is not a time from 0.001 to 2147483.647 seconds. Program Aborting\n"
#define MsgUnknownService "Korrapin: The %s value names no known service (%s). Program Aborting\n"
#define MsgNoArgument "Korrapin: The %s value gives an argument to %s, which takes none. Program Aborting\n"
#define MsgProbeRefused "Korrapin: The %s value %s. Program Aborting\n"
#define MsgNoRandomBytes "Korrapin: The %s option can't have random bytes from the system. Program Aborting\n"
#define MsgBadCount "Korrapin: The %s value is not a whole number from 1 to 2147483647. Program Aborting\n"
#define MsgBadInterval "Korrapin: The %s value is not a time from 0 to 2147483.647 seconds. Program Aborting\n"
#define MsgQuietAlone "Korrapin: The --quiet option needs --count. Program Aborting\n"
#define MsgBadAddress "Korrapin: The %s value is not an IPv4 or IPv6 address. Program Aborting\n"
#define MsgBadNumber "Korrapin: The %s value is not a whole number from %d to %d. Program Aborting\n"
#define MsgBadTos \
    "Korrapin: The %s value is not a number from 0 to 255 (or 0x0 to 0xff) or a class (ef, af11 to af43, cs0 to cs7, " \
    "lowdelay, throughput, reliability). Program Aborting\n"
#define MsgTosUnavailable \
    "Korrapin: The %s option is refused here: Windows sets no type of service for a program without privileges. " \
    "Program Aborting\n"
#define MsgUnknownInterface "Korrapin: The %s value names no interface of this machine. Program Aborting\n"
#define MsgEmptyExpect "Korrapin: The %s value is empty. Program Aborting\n"
#define MsgBadThreshold \
    "Korrapin: The %s value is not an average round trip in milliseconds and a loss in percent (RTA,PL%%: 100,20%%, " \
    "100 or ,20%%). Program Aborting\n"
#define MsgCheckWithJson "Korrapin: The --check option can't be given with --json. Program Aborting\n"
#define MsgThresholdAlone "Korrapin: The --warning and --critical options need --check. Program Aborting\n"
#define MsgBadListen \
    "Korrapin: The %s value is not a port from 1 to 65535, an IPv4 address and a port (ADDRESS:PORT) or an IPv6 " \
    "address in brackets and a port ([ADDRESS]:PORT). Program Aborting\n"
#define MsgBadGroup "Korrapin: The %s value is not an IPv4 or IPv6 multicast group. Program Aborting\n"
#define MsgListenerOption "Korrapin: The %s option needs --listen. Program Aborting\n"
#define MsgEchoWithData \
    "Korrapin: The --echo option can't be given with --data or --file, which give the reply instead. Program " \
    "Aborting\n"
#define MsgReflectWithReplies \
    "Korrapin: The --reflect option can't be given with --echo, --data or --file. Program Aborting\n"
#define MsgNotWithListen "Korrapin: The %s option can't be given with --listen. Program Aborting\n"
#define MsgGroupFamily "Korrapin: The --group value is not of the listener's family. Program Aborting\n"
#define MsgListenWithDestination "Korrapin: The --listen option takes the place of -i and -p. Program Aborting\n"
#define MsgAllAlone "Korrapin: The --all option needs --wait. Program Aborting\n"
#define MsgHelpUsage "Usage: korrapin -i ADDRESS -p PORT [OPTION]...\n"
#define MsgHelpLine "  %-18s %s\n"
#define MsgHelpAddress "the destination: an IPv4 or IPv6 address, or a host name"
#define MsgHelpPort "the destination port, in decimal"
#define MsgHelpServices "Services for --probe SERVICE[:ARGUMENT], each at its own port unless -p gives one:\n"
#define MsgHelpService "  %-10s %5d  %s%s%s\n"
#define MsgVersion "korrapin %s\n"
