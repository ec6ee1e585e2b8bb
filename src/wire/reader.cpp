// The bounded reader's fetches and parts, out of line: every describer calls
// them, and one copy of each keeps the program small.
#include "reader.h"

void Reader::MarkCut(int place) const
{
    if (whole_->cut_at < 0)
        whole_->cut_at = place;
}

unsigned Reader::Peek(int offset) const
{
    if (offset < 0 || offset >= Size()) {
        MarkCut(offset < 0 ? start_ : start_ + offset);
        return 0;
    }
    return whole_->bytes[start_ + offset];
}

const unsigned char* Reader::Take(int count)
{
    if (count < 0 || count > Left()) {
        MarkCut(count < 0 ? at_ : end_);
        at_ = end_;
        return nullptr;
    }
    const unsigned char* bytes = whole_->bytes + at_;
    at_ += count;
    return bytes;
}

void Reader::Copy(unsigned char* to, int count)
{
    const unsigned char* bytes = Take(count);
    for (int index = 0; index < count; ++index)
        to[index] = bytes != nullptr ? bytes[index] : 0;
}

Reader Reader::Part(int count)
{
    Reader part = *this;
    part.start_ = at_;
    if (count < 0 || count > Left()) {
        MarkCut(count < 0 ? at_ : end_);
        count = Left();
    }
    part.end_ = at_ + count;
    at_ += count;
    return part;
}

Reader Reader::At(int offset, int count) const
{
    Reader part = *this;
    if (offset < 0 || offset > Size()) {
        MarkCut(offset < 0 ? start_ : end_);
        offset = Size();
    }
    part.start_ = part.at_ = start_ + offset;
    int left = end_ - part.start_;
    if (count < 0)
        count = left;
    else if (count > left) {
        MarkCut(end_);
        count = left;
    }
    part.end_ = part.start_ + count;
    return part;
}

void Reader::Seek(int offset)
{
    if (offset < 0 || offset > Size()) {
        MarkCut(offset < 0 ? start_ : end_);
        at_ = end_;
        return;
    }
    at_ = start_ + offset;
}

unsigned long long Reader::Fetch(int count, bool little)
{
    const unsigned char* bytes = Take(count);
    if (bytes == nullptr)
        return 0;
    unsigned long long value = 0;
    for (int index = 0; index < count; ++index)
        value = value << 8 | bytes[little ? count - 1 - index : index];
    return value;
}
