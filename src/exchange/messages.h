// Messages of the datagram exchange, in the order a run prints them.
#pragma once

// Set-up
#define MsgNoWinsock "Korrapin: Can't find suitable WinSock.DLL. Program Aborting!\n\n"
#define MsgInvalidPort "Korrapin: Invalid IP Port argument. IP Port = %s. Program Aborting.\n\n"
#define MsgHostNotFound "Korrapin: Invalid IP Addr or host name not found, error %d\n\n"
#define MsgSocketError "Korrapin: Error on socket call. Error is %d. Program Aborting\n\n"
#define MsgSocketOpened "Korrapin: Socket # %d opened ... \n"
#define MsgSetBroadcast "Execute SETSOCKOPT to allow broadcasting\n"
#define MsgBroadcastError "Korrapin: Error on setsockopt(BROADCAST) call. Error is %d : %s. Program Aborting\n\n"
#define MsgSetDontRoute "Execute SETSOCKOPT to disallow packet routing\n"
#define MsgDontRouteError "Korrapin: Error on setsockopt(DONTROUTE) call. Error is %d : %s. Program Aborting\n\n"
#define MsgNotOfFamily "Korrapin: %s is not an %s address, which %s asks for. Program Aborting\n\n"
#define MsgSizeTooSmall "Korrapin: The --size value %d is less than the datagram's %d bytes. Program Aborting\n"
#define MsgSourceFamily "Korrapin: The source %s is not of the destination's family. Program Aborting\n\n"
#define MsgBound "Korrapin: Socket bound to %s - Port %d\n"
#define MsgBindError "Korrapin: Error on bind call. Error is %d. Program Aborting\n\n"
#define MsgSetTtl "Execute SETSOCKOPT to set the time to live to %d\n"
#define MsgTtlError "Korrapin: Error on setsockopt(TTL) call. Error is %d : %s. Program Aborting\n\n"
#define MsgSetTos "Execute SETSOCKOPT to set the type of service to 0x%02x\n"
#define MsgTosError "Korrapin: Error on setsockopt(TOS) call. Error is %d : %s. Program Aborting\n\n"
#define MsgSetDontFragment "Execute SETSOCKOPT to forbid fragmenting\n"
#define MsgDontFragmentError "Korrapin: Error on setsockopt(DONTFRAGMENT) call. Error is %d : %s. Program Aborting\n\n"
#define MsgSetInterface "Execute SETSOCKOPT to send on interface %s (%u)\n"
#define MsgInterfaceError "Korrapin: Error on setsockopt(INTERFACE) call. Error is %d : %s. Program Aborting\n\n"
#define MsgConnecting "Korrapin: Attempting to connect to %s - Port %s...\n"
#define MsgConnectionless "\nUsing Connectionless UDP socket version...\n"

// Exchange loop
#define MsgFirstPrompt "\nWould you like to send a test message ? (Y or N) "
#define MsgNextPrompt "\nWould you like to send another test message ? (Y or N) "
#define MsgAnswered "\n"
#define MsgServerInfo "Before send: Server socket info: family=%d port=%d addr=%s\n"
#define MsgLocalBefore "Before send: My socket info: family=%d port=%d addr=\n"
#define MsgLocalQueryFailed "getsockname: %s\n"
#define MsgLocalAfter "After send : My socket info: family=%d port=%d addr=%s\n"
#define MsgSendError "\nKorrapin: Send Error %d.\n\n"
#define MsgSent "\nKorrapin: Sent %d bytes to %s - Port %d...\n"
#define MsgMessageSent "Korrapin: Message Sent: %s\n\n"
#define MsgRecvError "\nKorrapin: Recv Error %d. Program Aborting\n\n"
#define MsgReceived "Korrapin: Received %d bytes from %s - Port %d...\n"
#define MsgMessageReceived "Korrapin: Message Received: %s\n\n"
#define MsgNotExpected "Korrapin: The reply does not hold the expected bytes\n"
#define MsgDump "%s" // after a message sent or received, with --hex: its dump

// What an ICMP report of a failure said
#define MsgExpiredAt "Korrapin: The time to live ran out at %s\n"
#define MsgPathMtu "Korrapin: The path takes at most %d bytes: %d bytes of data over %s\n"

// Replies with a clock
#define MsgWaiting "Korrapin: Waiting at most %s s for each reply\n"
#define MsgShowingEvery "Korrapin: Showing every reply within %s s of each send\n"
#define MsgRoundTrip "Korrapin: Reply after %s ms\n"
#define MsgReplies "Korrapin: %d replies within %s s\n"
#define MsgOneReply "Korrapin: 1 reply within %s s\n"
#define MsgLateReply "Korrapin: Late reply of %d bytes from %s - Port %d...\n"

// A series of sends
#define MsgNoReply "Korrapin: No reply within %s s\n"
#define MsgRecvErrorCounted "\nKorrapin: Recv Error %d.\n\n"
#define MsgLateReplyTo "Korrapin: Late reply of %d bytes from %s - Port %d to send %d...\n"
#define MsgStrayReply "Korrapin: Late reply of %d bytes from %s - Port %d to no send of the last 64...\n"
#define MsgSummary "Korrapin: %d sent, %d answered, %s%% lost, %d late, %d duplicate, %d failed, %lld.%03d s%s%s\n"
#define MsgMismatched ", %d mismatched"
#define MsgRepliesInAll ", %d replies in all"
#define MsgRoundTrips "Korrapin: Round trip min/avg/max/mdev = %s/%s/%s/%s ms\n"
#define MsgSpread "Korrapin: Round trip median/p90/p99 = %.3f/%.3f/%.3f ms, jitter %.3f ms, longest loss %d send%s\n"

// The receiving end
#define MsgJoinGroup "Execute SETSOCKOPT to join the group %s\n"
#define MsgJoinGroupOn "Execute SETSOCKOPT to join the group %s on interface %s (%u)\n"
#define MsgJoinGroupError "Korrapin: Error on setsockopt(JOIN) call. Error is %d : %s. Program Aborting\n\n"
#define MsgListening "Korrapin: Listening at %s - Port %d...\n"
#define MsgListenWaiting "Korrapin: Waiting at most %s s for each datagram\n"
#define MsgArrived "\nKorrapin: Received %d bytes from %s - Port %d%s\n"
#define MsgListenIdle "\nKorrapin: No datagram within %s s\n"
#define MsgListenSummary "\nKorrapin: %d datagram%s, %lld bytes, from %d sender%s, %lld.%03d s\n"

// A probe of a service
#define MsgRequestLineStart "Korrapin: %s request: " // and the request line
#define MsgNoRandomBytes "\nKorrapin: No random bytes from the system for the request. Program Aborting\n\n"
#define MsgProbeNeedsArgument "\nKorrapin: A group is asked only with an argument: --probe %s:%s. Program Aborting\n\n"
#define MsgFollowUpSent "Korrapin: %s transfer ended: %s sent to %s - Port %d\n"
#define MsgFollowUpAsked "Korrapin: %s follow-up: %s sent to %s - Port %d\n"
#define MsgFollowUpUnanswered "Korrapin: %s follow-up: no reply within %s s\n"
#define MsgPartsUnanswered "Korrapin: %s reply not whole: no further part within %s s\n"
// A follow-up that could not be sent is only reported, and the run goes on.
#define MsgFollowUpFailed "Korrapin: %s transfer not ended: %s not sent, error %d\n"

#define TestMessage "REQUEST: Test UDP/IP message"
