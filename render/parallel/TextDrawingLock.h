#pragma once

#include <mutex>

namespace kst
{

/** The framework loads a typeface's glyphs lazily and without a lock, and creates its glyph cache
    on first use the same way: two threads laying out text at once can corrupt them. Text that a
    frame worker may draw (in a band of a mode's picture) is drawn while holding this lock.
    Any thread.
*/
inline std::mutex& getTextDrawingLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace kst
