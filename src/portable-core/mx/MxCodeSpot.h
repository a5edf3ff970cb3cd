// A record of a place in the code: its text, the caller's number, a sequence number unique in
// the process (the first spot gets 1) and the thread that made it.
//
// Threads: any thread makes spots; a spot is a plain value afterwards.
#pragma once

#include <cstdint>
#include <pthread.h>

class MxCodeSpot {
public:
    MxCodeSpot(const char* place, int32_t number);

    const char* Place() const { return m_place; }
    int32_t Number() const { return m_number; }
    int32_t Sequence() const { return m_sequence; }
    pthread_t Thread() const { return m_thread; }

private:
    const char* m_place;  // not copied
    int32_t m_number;
    int32_t m_sequence;
    pthread_t m_thread;
};
