#pragma once
// What the simulated device holds of audio: the recorded sections, play and
// record state, tones and the audio switch, the network board's recording and
// files, the raw streams its audio port took, and CAP messages waiting for
// their start.

#include "support/simdevice/sim_types.h"

#include <deque>
#include <map>
#include <vector>

namespace simdevice {

struct AudioStream {
    int target = 0; // the slot the board was told to record into; 0 = play out
    Bytes bytes;
    bool ended = false; // the sender closed its connection
};

struct CapMessage {
    Bytes message; // the whole payload as it came
    uint32_t stamp = 0;
};

struct AudioState {
    // Sections 1..4, built from upload blocks by their offsets.
    std::map<int, Bytes> sections;
    int upload_section = 0; // the upload under way; 0: none
    int uploads_ended = 0;  // end blocks received
    int busy_replies = 0;   // the next data blocks answered with 0 (busy), not stored

    int playing = 0;       // the section playing; 0: none
    int record_select = 0; // the section chosen for the next recording
    int recording = 0;     // the section recording; 0: none
    uint16_t record_source = 0, record_limit = 0;
    bool attention_tone = false;
    uint32_t tone = 0;     // the tone command playing, with its FSK byte in the low byte; 0: none
    int audio_switch = -1; // the last switch value; -1: never set
    std::vector<std::string> encoded; // the texts CMD_ENCODE carried

    // The network board.
    bool nic_recording = false;
    Bytes nic_recorded;
    std::vector<uint32_t> nic_plays;   // lengths asked by its play command
    std::vector<uint32_t> nic_file_plays;
    std::map<uint32_t, uint32_t> nic_file_lengths{{1, 480000}, {2, 32000}};
    std::map<uint32_t, uint32_t> nic_buffers{{1, 1920000}, {2, 960000}, {3, 960000}};
    uint32_t next_stream_target = 0; // set by the record command, taken by the next audio connection
    std::vector<AudioStream> streams;

    // CAP messages by their time-stamp field, across connections.
    std::map<uint32_t, CapMessage> cap_pending;
    std::deque<int32_t> cap_results; // scripted answers to the message; empty: 1
    std::vector<uint32_t> cap_started;
};

} // namespace simdevice
