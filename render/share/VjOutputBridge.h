#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace kst
{

/** Little-endian magic at the start of the frame-share file: the bytes "NRVQ" in file order. */
static constexpr uint32_t VjFrameHeader = 0x5156524E;

/** Writes every finished frame of one canvas to the frame-share file, so that other programs on
    the same computer (video mixers, VJ tools) can pick the picture up.

    File "quorvane_vj_frame.bin" in the temporary folder, little-endian:
        0  uint32  magic VjFrameHeader
        4  int32   width in pixels
        8  int32   height in pixels
        12 int32   this writer's frame counter after the frame's increment (1 for its first frame)
        16 ...     height rows, top row first, each width x 4 bytes without padding; every pixel is
                   blue, green, red, alpha (the framework's premultiplied ARGB pixel as it lies in
                   memory; frames are opaque, so alpha is 255).

    The file is rewritten in place from its start and never truncated, so it keeps the length of
    the largest frame written so far: readers take the frame size from the header. Every canvas of
    every running instance writes the same file, each with its own counter. There is no lock and
    no completion flag; the header is written before the pixels.

    Thread: writeFrame runs on the canvas's painting thread (the message thread, or the GL render
    thread under the message-manager lock); the canvas menu and the project hub set `enabled` on
    the message thread. The two never overlap.
*/
class VjOutputBridge
{
public:
    VjOutputBridge();

    /** Deletes the frame file when it exists as a plain file, even while another canvas still
        writes it (that writer re-creates the file with its next frame). */
    ~VjOutputBridge();

    /** Writes one frame. False, with nothing written, while disabled or for an invalid or empty
        image; false when the file cannot be opened or a write fails (the next frame simply tries
        again). The path is opened once, never through a link and without blocking, and the
        opened file must be a plain file with one name; so a link, a pipe or a device placed at
        the shared name, even one swapped in at any moment, is never written or blocked on. */
    bool writeFrame (const juce::Image& image);

    /** Frames are written only while set. Read and written directly by the canvas and the hub. */
    bool enabled = false;

    /** Frames written by this writer; only grows, wrapping as a 32-bit integer. */
    int32_t frameCounter = 0;

    /** The frame file: the temporary folder's child "quorvane_vj_frame.bin". */
    juce::File file;

    static constexpr int headerSize = 16;
    static const char* const fileName;

private:
    JUCE_DECLARE_NON_COPYABLE (VjOutputBridge)
};

} // namespace kst
