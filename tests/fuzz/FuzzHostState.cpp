#include "tests/fuzz/FuzzProcessor.h"

// A host's state blob -> setStateInformation. The first byte chooses the form: even, the rest
// is the XML text, wrapped in the framework's binary header as a host would store it; odd, the
// rest is handed over as it is (a damaged header).
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    auto& processor = qvfuzz::sharedProcessor();
    juce::MemoryBlock blob;

    if ((data[0] & 1) == 0)
    {
        juce::MemoryOutputStream out (blob, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) (size - 1));
        out.write (data + 1, size - 1);
        out.writeByte (0);
    }
    else
    {
        blob.append (data + 1, size - 1);
    }

    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    qvfuzz::checkProcessor (processor);
    return 0;
}
