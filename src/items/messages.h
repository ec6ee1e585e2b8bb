// Messages of the item printer: how a description's lines begin.
#pragma once

#define MsgLineStart "Korrapin: "
#define MsgReplyToThis "Korrapin: %s reply to this request: "
#define MsgReplyToOther "Korrapin: %s reply to another request: "
#define MsgReply "Korrapin: %s reply: "
#define MsgNotAReply "Korrapin: Not %s %s reply: "
#define MsgMoreItems "%d more %s not listed"
