// The scripted capture backend (kScriptedCapture): devices, frames and
// failures that a test sets. Its frames are copies of what the test queued;
// a source delivers them in order, one per call, and hands a frame back when
// it is asked for the next one or closed. Every function is thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/capture.h"

// No devices, no frames, no failures; counters at 0.
void ScriptedCaptureReset();
void ScriptedCaptureSetDevices(const std::vector<CaptureDevice>& devices);
// The next opens (and starts) fail while set.
void ScriptedCaptureFailOpen(bool fail);
void ScriptedCaptureFailStart(bool fail);
// The open source fails at its next wait for a frame, as a device that is unplugged.
void ScriptedCaptureFailStream();
// Queues a frame of exactly these bytes for the open source (or the next one opened).
void ScriptedCaptureQueue(const std::vector<uint8_t>& bytes, int width, int height, int stride,
                          eCaptureFormat format);
// Waits up to timeoutMs until every queued frame has been taken and handed back;
// false on timeout.
bool ScriptedCaptureWaitDrained(int timeoutMs);
// What the sources did since the last reset.
struct ScriptedCaptureStats {
    int openSources = 0;  // open now
    int opens = 0;        // successful opens
    int delivered = 0;    // frames a source gave out
    std::string lastId;   // the last open asked for, and at what size
    int lastWidth = 0;
    int lastHeight = 0;
    double lastInterval = -1;  // the last interval asked of a source
};
ScriptedCaptureStats ScriptedCaptureState();
