#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** Checks applied to what the cloud render service sends back before any of it reaches a
    `curl` command line, a URL or a file name. The service is outside this system, so its
    replies are treated as untrusted input. Free functions, callable from any thread. */
namespace CloudReplySafety
{
    /** Largest reply that is parsed; a longer one counts as no reply. */
    constexpr size_t maxReplyBytes = 1 << 20;

    /** Deepest nesting of arrays and objects that is parsed; a deeper reply counts as no reply
        (the JSON parser is recursive, so unbounded nesting would overflow the stack). */
    constexpr int maxReplyNesting = 64;

    /** A job id that may go into a URL as it is: 1 to 128 characters of letters, digits,
        '_', '-' and '.', not starting with '-' or '.'. */
    bool isSafeJobId (const juce::String& jobId);

    /** An absolute http:// or https:// address with a host and no white space or control
        characters; anything else (file://, "-o", "@file", "<file") is never followed. */
    bool isFollowableUrl (const juce::String& url);

    /** An address from a reply made fit to be shown in a status line: control characters and
        white space become '?', the query of an http(s) address (where a pre-signed address
        keeps its signature) is left out, and a long text is cut to 160 characters. */
    juce::String addressForDisplay (const juce::String& url);

    /** Why an address from a reply was not followed, for a status line: "address \"" + the
        address for display + "\" was refused (only http and https addresses are followed)". */
    juce::String describeRefusedAddress (const juce::String& url);

    /** Parses a reply as JSON when it is small and shallow enough and passes the shared JSON
        guard (engine/platform/OutsideJson); otherwise an empty var. */
    juce::var parseReply (const juce::String& reply);
}

} // namespace kst
