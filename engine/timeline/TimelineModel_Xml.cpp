// The "Timeline" element of project files: the whole timeline written out, and read back with
// its audio decoded and its pictures rebuilt from the source files.
#include "engine/timeline/TimelineModel.h"
#include "engine/platform/OutsideNumbers.h"
#include "engine/platform/RegularFileAccess.h"
#include "engine/media/AudioFileDecoder.h"
#include "engine/media/MediaTools.h"
#include "engine/timeline/SynthLoopGenerator.h"

#include <limits>
#include <map>

namespace kst
{

namespace
{
    //==============================================================================
    // Writing

    /** Adds one `tag` child per item to `parent`, in item order, in time linear in the count:
        the framework's addChildElement walks the whole child list for every new child, which
        made saving quadratic. The children are therefore made from the last item to the first
        and each is put in front, so they must go in before any child that is to follow them.
        `fill (element, item, index)` writes the attributes and the children of one. */
    template <typename Item, typename Fill>
    void prependChildren (juce::XmlElement& parent, const char* tag, const std::vector<Item>& items, Fill&& fill)
    {
        for (size_t i = items.size(); i-- > 0;)
        {
            auto child = std::make_unique<juce::XmlElement> (tag);
            fill (*child, items[i], i);
            parent.prependChildElement (child.release());
        }
    }

    void writePoints (juce::XmlElement& parent, const char* tag, const std::vector<AutomationPoint>& points)
    {
        prependChildren (parent, tag, points, [] (juce::XmlElement& e, const AutomationPoint& point, size_t)
        {
            e.setAttribute ("time", point.time);
            e.setAttribute ("val", (double) point.value);
            e.setAttribute ("tension", (double) point.tension);
        });
    }

    void writeLanes (juce::XmlElement& parent, const char* tag, const std::vector<AutomationLane>& lanes)
    {
        prependChildren (parent, tag, lanes, [] (juce::XmlElement& e, const AutomationLane& lane, size_t)
        {
            e.setAttribute ("paramID", lane.paramID);
            writePoints (e, "Point", lane.points);
        });
    }

    int flag (bool value) noexcept   { return value ? 1 : 0; }

    //==============================================================================
    // Reading: every value from a file is finite, and times stay within a day, so a damaged
    // file can never make a length that overflows a sample or frame count further on.
    constexpr double maxFileSeconds = 24.0 * 60.0 * 60.0;

    double readReal (const juce::XmlElement& e, juce::StringRef name, double fallback)
    {
        const double value = e.hasAttribute (name) ? OutsideNumbers::parseDouble (e.getStringAttribute (name)) : fallback;
        return std::isfinite (value) ? value : fallback;
    }

    /** A point in time; may be negative where the timeline allows it. */
    double readTime (const juce::XmlElement& e, juce::StringRef name, double fallback)
    {
        return juce::jlimit (-maxFileSeconds, maxFileSeconds, readReal (e, name, fallback));
    }

    /** A length or an offset into a source: never negative. */
    double readSpan (const juce::XmlElement& e, juce::StringRef name, double fallback)
    {
        return juce::jlimit (0.0, maxFileSeconds, readReal (e, name, fallback));
    }

    float readFloat (const juce::XmlElement& e, juce::StringRef name, float fallback)
    {
        constexpr double largest = std::numeric_limits<float>::max();
        return (float) juce::jlimit (-largest, largest, readReal (e, name, (double) fallback));
    }

    bool readFlag (const juce::XmlElement& e, juce::StringRef name, bool fallback)
    {
        return OutsideNumbers::intAttribute (e, name, fallback ? 1 : 0) != 0;
    }

    /** The children with the tag of the first child group named `group` (nothing without it). */
    template <typename Visitor>
    void forEachInGroup (const juce::XmlElement& parent, juce::StringRef group, juce::StringRef tag, Visitor&& visit)
    {
        if (auto* g = parent.getChildByName (group))
            for (auto* child : g->getChildWithTagNameIterator (tag))
                visit (*child);
    }

    std::vector<AutomationPoint> readPoints (const juce::XmlElement& parent, juce::StringRef tag)
    {
        std::vector<AutomationPoint> points;

        // Kept in the file's order: neither sorted nor clamped to the normalised range.
        for (auto* e : parent.getChildWithTagNameIterator (tag))
            points.push_back ({ readTime (*e, "time", 0.0), readFloat (*e, "val", 0.5f), readFloat (*e, "tension", 0.0f) });

        return points;
    }

    void readLanes (const juce::XmlElement& parent, juce::StringRef tag, std::vector<AutomationLane>& lanes)
    {
        for (auto* e : parent.getChildWithTagNameIterator (tag))
        {
            const auto id = e->getStringAttribute ("paramID");
            if (id.isNotEmpty())
                lanes.push_back ({ id, readPoints (*e, "Point") });
        }
    }

    TimelineTrack readTrack (const juce::XmlElement& e)
    {
        TimelineTrack track;
        track.type = (TrackType) OutsideNumbers::intAttribute (e, "type", 0);
        track.name = e.getStringAttribute ("name", "Track");
        track.muted = readFlag (e, "muted", false);
        track.height = juce::jlimit (TimelineModel::minTrackHeight, TimelineModel::maxTrackHeight,
                                     OutsideNumbers::intAttribute (e, "height", TimelineModel::defaultTrackHeight));
        track.automationParamID = e.getStringAttribute ("automationParamID");
        track.activeAutomationParamID = e.getStringAttribute ("activeAutomationParamID", track.automationParamID);
        track.targetRouteTrack = OutsideNumbers::intAttribute (e, "targetRouteTrack", -1);

        readLanes (e, "TrackLane", track.lanes);

        // Older files carry only the mirror: its points become the lane of the track's ID. In a
        // file with lanes the mirror is a copy and is ignored.
        if (track.lanes.empty() && track.automationParamID.isNotEmpty())
        {
            auto points = readPoints (e, "TrackPoint");
            if (! points.empty())
                track.lanes.push_back ({ track.automationParamID, std::move (points) });
        }

        track.syncActiveLane();
        return track;
    }

    /** The four tracks of a new blank timeline, as resetToDefault adds them. */
    std::vector<TimelineTrack> makeDefaultTracks()
    {
        struct Default { TrackType type; const char* name; const char* paramID; };
        static const Default tracks[] = {
            { TrackType::Audio, "A1", "master_gain" },
            { TrackType::Media, "M1", "track_opacity" },
            { TrackType::Scene, "V1", "mesh_deform_amount" },
            { TrackType::Lyric, "T1", "overlay_text_bounce" },
        };

        std::vector<TimelineTrack> result;

        for (const auto& d : tracks)
        {
            TimelineTrack track;
            track.type = d.type;
            track.name = d.name;
            track.activeAutomationParamID = d.paramID;
            track.automationParamID = d.paramID;
            result.push_back (std::move (track));
        }

        return result;
    }

    /** A stored path as a file: only a path that is absolute on this platform names one. A
        relative path, or one written on another platform (C:\...), would otherwise be resolved
        against the working folder and could name an unrelated file.
    */
    juce::File fileFromStoredPath (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    /** The path as clips keep it: the framework's full-path form when it is absolute here,
        otherwise the text as it was, so that a save writes it back unchanged.
    */
    juce::String storedPathForm (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path).getFullPathName() : path;
    }

    /** The placeholder loop for clips whose files cannot be read; silent (no buffer) when even
        that does not fit in memory.
    */
    SharedAudioBuffer makePlaceholderLoop (double lengthSeconds, double sampleRate)
    {
        try
        {
            return generateSynthLoop (lengthSeconds, sampleRate);
        }
        catch (const std::bad_alloc&)
        {
            return {};
        }
    }

    constexpr double placeholderSampleRate = 48000.0;
    constexpr double placeholderDefaultSeconds = 16.0;
    constexpr double placeholderMinSeconds = 0.2;

    /** Remembers, for one load, what was made from each file, so that clips sharing a file
        share one decode, one still and one thumbnail.
    */
    template <typename Value>
    class PerFileCache
    {
    public:
        template <typename Make>
        const Value& get (const juce::String& key, Make&& make)
        {
            auto it = values.find (key);
            if (it == values.end())
                it = values.emplace (key, make()).first;
            return it->second;
        }

    private:
        std::map<juce::String, Value> values;
    };

}

//==============================================================================
std::unique_ptr<juce::XmlElement> TimelineModel::createXml() const
{
    const juce::ScopedLock sl (lock);

    auto timeline = std::make_unique<juce::XmlElement> ("Timeline");
    timeline->setAttribute ("visualLayeringMode", visualLayeringMode);

    prependChildren (*timeline->createNewChildElement ("Tracks"), "Track", tracks,
                     [] (juce::XmlElement& e, const TimelineTrack& track, size_t index)
    {
        e.setAttribute ("index", (int) index);
        e.setAttribute ("type", (int) track.type);
        e.setAttribute ("name", track.name);
        e.setAttribute ("muted", flag (track.muted));
        e.setAttribute ("height", track.height);
        e.setAttribute ("automationParamID", track.automationParamID);
        e.setAttribute ("activeAutomationParamID", track.activeAutomationParamID);
        e.setAttribute ("targetRouteTrack", track.targetRouteTrack);
        // Put in front one after the other: the mirror points first, so the lanes lead.
        writePoints (e, "TrackPoint", track.trackPoints);
        writeLanes (e, "TrackLane", track.lanes);
    });

    prependChildren (*timeline->createNewChildElement ("AudioClips"), "AudioClip", audioClips,
                     [] (juce::XmlElement& e, const AudioClip& clip, size_t)
    {
        e.setAttribute ("track", clip.track);
        e.setAttribute ("name", clip.name);
        e.setAttribute ("sourceFile", clip.sourceFile);
        e.setAttribute ("timelineStart", clip.timelineStart);
        e.setAttribute ("sourceOffset", clip.sourceOffset);
        e.setAttribute ("duration", clip.duration);
        e.setAttribute ("fadeIn", clip.fadeIn);
        e.setAttribute ("fadeOut", clip.fadeOut);
        e.setAttribute ("gainLinear", (double) clip.gainLinear);
        e.setAttribute ("sampleRate", clip.sampleRate);
    });

    prependChildren (*timeline->createNewChildElement ("SceneClips"), "SceneClip", sceneClips,
                     [] (juce::XmlElement& e, const SceneClip& clip, size_t)
    {
        e.setAttribute ("track", clip.track);
        e.setAttribute ("name", clip.name);
        e.setAttribute ("start", clip.start);
        e.setAttribute ("duration", clip.duration);
        e.setAttribute ("factoryPreset", clip.factoryPreset);
        e.setAttribute ("visualMode", clip.visualMode);
        e.setAttribute ("gridRows", clip.gridRows);
        e.setAttribute ("gridCols", clip.gridCols);
        e.setAttribute ("posX", (double) clip.posX);
        e.setAttribute ("posY", (double) clip.posY);
        e.setAttribute ("scaleX", (double) clip.scaleX);
        e.setAttribute ("scaleY", (double) clip.scaleY);
    });

    prependChildren (*timeline->createNewChildElement ("LyricClips"), "LyricClip", lyricClips,
                     [] (juce::XmlElement& e, const LyricClip& clip, size_t)
    {
        e.setAttribute ("track", clip.track);
        e.setAttribute ("start", clip.start);
        e.setAttribute ("end", clip.end);
        e.setAttribute ("text", clip.text);
    });

    prependChildren (*timeline->createNewChildElement ("LogoClips"), "LogoClip", logoClips,
                     [] (juce::XmlElement& e, const LogoClip& clip, size_t)
    {
        e.setAttribute ("track", clip.track);
        e.setAttribute ("name", clip.name);
        e.setAttribute ("start", clip.start);
        e.setAttribute ("duration", clip.duration);
        e.setAttribute ("sourceFile", clip.sourceFile);
    });

    prependChildren (*timeline->createNewChildElement ("MediaClips"), "MediaClip", mediaClips,
                     [] (juce::XmlElement& e, const MediaClip& clip, size_t)
    {
        e.setAttribute ("track", clip.track);
        e.setAttribute ("name", clip.name);
        e.setAttribute ("sourceFile", clip.sourceFile);
        e.setAttribute ("timelineStart", clip.timelineStart);
        e.setAttribute ("sourceOffset", clip.sourceOffset);
        e.setAttribute ("duration", clip.duration);
        e.setAttribute ("fadeIn", clip.fadeIn);
        e.setAttribute ("fadeOut", clip.fadeOut);
        e.setAttribute ("opacity", (double) clip.opacity);
        e.setAttribute ("playbackSpeed", (double) clip.playbackSpeed);
        e.setAttribute ("looping", flag (clip.looping));
        e.setAttribute ("isStaticImage", flag (clip.isStaticImage));
        e.setAttribute ("videoWidth", clip.videoWidth);
        e.setAttribute ("videoHeight", clip.videoHeight);
        e.setAttribute ("videoFps", clip.videoFps);
        e.setAttribute ("videoDuration", clip.videoDuration);
        e.setAttribute ("posX", (double) clip.posX);
        e.setAttribute ("posY", (double) clip.posY);
        e.setAttribute ("scaleX", (double) clip.scaleX);
        e.setAttribute ("scaleY", (double) clip.scaleY);
    });

    prependChildren (*timeline->createNewChildElement ("FXClips"), "FXClip", fxClips,
                     [] (juce::XmlElement& e, const FXClip& clip, size_t)
    {
        e.setAttribute ("track", clip.track);
        e.setAttribute ("name", clip.name);
        e.setAttribute ("start", clip.start);
        e.setAttribute ("duration", clip.duration);
        e.setAttribute ("filterType", clip.filterType);
        e.setAttribute ("intensity", (double) clip.intensity);
    });

    writeLanes (*timeline->createNewChildElement ("AutomationLanes"), "Lane", automationLanes);

    return timeline;
}

//==============================================================================
bool TimelineModel::loadFromXml (const juce::XmlElement& timeline)
{
    // Stop first: a playing timeline's audio thread would otherwise keep mixing the old content
    // until the swap below, and the new content must start from a stopped transport anyway.
    playing = false;

    // Everything is read and built outside the lock (decoding audio, loading stills and running
    // ffmpeg for thumbnails can take seconds); the new content goes in under the lock at once,
    // so no other thread ever waits for the files or sees a half-loaded timeline.
    TimelineSnapshot loaded;

    forEachInGroup (timeline, "Tracks", "Track", [&] (const juce::XmlElement& e) { loaded.tracks.push_back (readTrack (e)); });

    if (loaded.tracks.empty())
        loaded.tracks = makeDefaultTracks();

    // Audio tracks first, in their order, then the others in theirs; clips and routes in the
    // file name old positions and go through the same table.
    const int numTracks = (int) loaded.tracks.size();
    std::vector<int> newIndexOf ((size_t) numTracks);
    {
        std::vector<TimelineTrack> ordered;
        ordered.reserve ((size_t) numTracks);

        for (const bool audioPass : { true, false })
            for (int i = 0; i < numTracks; ++i)
                if ((loaded.tracks[(size_t) i].type == TrackType::Audio) == audioPass)
                {
                    newIndexOf[(size_t) i] = (int) ordered.size();
                    ordered.push_back (std::move (loaded.tracks[(size_t) i]));
                }

        loaded.tracks = std::move (ordered);
    }

    const auto mapTrack = [&newIndexOf, numTracks] (int oldIndex, int fallback)
    {
        return juce::isPositiveAndBelow (oldIndex, numTracks) ? newIndexOf[(size_t) oldIndex] : fallback;
    };

    for (auto& track : loaded.tracks)
        if (track.type == TrackType::FX)
            track.targetRouteTrack = mapTrack (track.targetRouteTrack, track.targetRouteTrack);

    // Audio clips. A file is decoded once however many clips name it; a clip whose file is
    // missing or does not decode gets the placeholder loop but keeps naming its file, so the
    // next save does not lose the user's audio.
    PerFileCache<DecodedAudioFile> decodes;
    std::vector<size_t> placeholders;
    double placeholderLength = 0.0;

    forEachInGroup (timeline, "AudioClips", "AudioClip", [&] (const juce::XmlElement& e)
    {
        AudioClip clip;
        clip.track = mapTrack (OutsideNumbers::intAttribute (e, "track", 0), 0);

        const auto storedPath = e.getStringAttribute ("sourceFile");
        const auto file = fileFromStoredPath (storedPath);
        const auto path = file.getFullPathName();

        const auto audio = RegularFileAccess::isRegularFile (file)
                               ? decodes.get (path, [&] { return decodeAudioFile (formatManager, file); })
                               : DecodedAudioFile();

        clip.timelineStart = juce::jmax (0.0, readTime (e, "timelineStart", 0.0));
        clip.fadeIn = readSpan (e, "fadeIn", 0.0);
        clip.fadeOut = readSpan (e, "fadeOut", 0.0);
        clip.gainLinear = readFloat (e, "gainLinear", 1.0f);

        if (audio.buffer != nullptr)
        {
            clip.name = e.getStringAttribute ("name", file.getFileNameWithoutExtension());
            clip.sourceFile = path;
            clip.sourceOffset = readSpan (e, "sourceOffset", 0.0);
            clip.duration = readSpan (e, "duration", audio.buffer->getNumSamples() / audio.sampleRate);
            clip.sampleRate = audio.sampleRate;
            clip.buffer = audio.buffer;
            updateWaveformPeaks (clip);
        }
        else
        {
            clip.name = e.getStringAttribute ("name", "Audio");
            clip.sourceFile = storedPathForm (storedPath);
            clip.sourceOffset = readSpan (e, "sourceOffset", 0.0);
            clip.duration = juce::jmax (placeholderMinSeconds, readSpan (e, "duration", placeholderDefaultSeconds));
            clip.sampleRate = placeholderSampleRate;
            placeholderLength = juce::jmax (placeholderLength, clip.sourceOffset + clip.duration);
            placeholders.push_back (loaded.audioClips.size());
        }

        loaded.audioClips.push_back (std::move (clip));
    });

    // One loop serves every placeholder: a shorter loop is an exact prefix of a longer one.
    if (! placeholders.empty())
    {
        const auto loop = makePlaceholderLoop (placeholderLength, placeholderSampleRate);

        for (const auto index : placeholders)
        {
            auto& clip = loaded.audioClips[index];
            clip.buffer = loop;
            updateWaveformPeaks (clip);
        }
    }

    const int sceneFallback = numTracks > 1 ? 1 : 0;
    const int lyricFallback = numTracks > 2 ? 2 : 0;

    forEachInGroup (timeline, "SceneClips", "SceneClip", [&] (const juce::XmlElement& e)
    {
        SceneClip clip;
        clip.track = mapTrack (OutsideNumbers::intAttribute (e, "track", 1), sceneFallback);
        clip.name = e.getStringAttribute ("name", "Scene");
        clip.start = readTime (e, "start", 0.0);
        clip.duration = readSpan (e, "duration", 4.0);
        clip.factoryPreset = OutsideNumbers::intAttribute (e, "factoryPreset", 0);
        clip.visualMode = OutsideNumbers::intAttribute (e, "visualMode", -1);
        clip.gridRows = OutsideNumbers::intAttribute (e, "gridRows", 1);
        clip.gridCols = OutsideNumbers::intAttribute (e, "gridCols", 1);
        clip.posX = readFloat (e, "posX", 0.5f);
        clip.posY = readFloat (e, "posY", 0.5f);
        clip.scaleX = readFloat (e, "scaleX", 1.0f);
        clip.scaleY = readFloat (e, "scaleY", 1.0f);
        loaded.sceneClips.push_back (std::move (clip));
    });

    forEachInGroup (timeline, "LyricClips", "LyricClip", [&] (const juce::XmlElement& e)
    {
        LyricClip clip;
        clip.track = mapTrack (OutsideNumbers::intAttribute (e, "track", 2), lyricFallback);
        clip.start = readTime (e, "start", 0.0);
        clip.end = readTime (e, "end", 4.0);
        clip.text = e.getStringAttribute ("text");
        loaded.lyricClips.push_back (std::move (clip));
    });

    forEachInGroup (timeline, "LogoClips", "LogoClip", [&] (const juce::XmlElement& e)
    {
        LogoClip clip;
        clip.track = mapTrack (OutsideNumbers::intAttribute (e, "track", 0), 0);
        clip.name = e.getStringAttribute ("name", "Logo");
        clip.start = readTime (e, "start", 0.0);
        clip.duration = readSpan (e, "duration", 10.0);
        clip.sourceFile = storedPathForm (e.getStringAttribute ("sourceFile"));
        loaded.logoClips.push_back (std::move (clip));
    });

    PerFileCache<juce::Image> stills, thumbnails;

    forEachInGroup (timeline, "MediaClips", "MediaClip", [&] (const juce::XmlElement& e)
    {
        MediaClip clip;
        clip.track = mapTrack (OutsideNumbers::intAttribute (e, "track", 0), 0);
        clip.name = e.getStringAttribute ("name", "Media Clip");
        clip.sourceFile = storedPathForm (e.getStringAttribute ("sourceFile"));
        clip.timelineStart = readTime (e, "timelineStart", 0.0);
        clip.sourceOffset = readSpan (e, "sourceOffset", 0.0);
        clip.duration = readSpan (e, "duration", 8.0);
        clip.fadeIn = readSpan (e, "fadeIn", 0.0);
        clip.fadeOut = readSpan (e, "fadeOut", 0.0);
        clip.opacity = readFloat (e, "opacity", 1.0f);
        clip.playbackSpeed = readFloat (e, "playbackSpeed", 1.0f);
        clip.looping = readFlag (e, "looping", true);
        clip.videoWidth = OutsideNumbers::intAttribute (e, "videoWidth", 1920);
        clip.videoHeight = OutsideNumbers::intAttribute (e, "videoHeight", 1080);
        clip.videoFps = juce::jmax (0.0, readReal (e, "videoFps", 30.0));
        clip.videoDuration = readSpan (e, "videoDuration", 0.0);
        clip.posX = readFloat (e, "posX", 0.5f);
        clip.posY = readFloat (e, "posY", 0.5f);
        clip.scaleX = readFloat (e, "scaleX", 1.0f);
        clip.scaleY = readFloat (e, "scaleY", 1.0f);

        const auto file = fileFromStoredPath (clip.sourceFile);
        clip.isStaticImage = readFlag (e, "isStaticImage", false) || MediaTools::isImageFile (file);

        if (RegularFileAccess::isRegularFile (file))
        {
            const auto path = file.getFullPathName();

            if (clip.isStaticImage)
            {
                clip.stillImage = stills.get (path, [&] { return stillFailures.loadStillImage (file); });

                if (clip.stillImage.isValid())
                    clip.thumbnail = thumbnails.get (path, [&] {
                        return clip.stillImage.rescaled (MediaTools::thumbnailWidth, MediaTools::thumbnailHeight,
                                                         juce::Graphics::mediumResamplingQuality);
                    });
            }
            else
            {
                const double seconds = juce::jmin (0.1 * clip.duration, 0.5);
                clip.thumbnail = thumbnails.get (path + "@" + MediaTools::formatSeconds (seconds), [&] {
                    return MediaTools::makeThumbnail (file, seconds, MediaTools::thumbnailWidth, MediaTools::thumbnailHeight);
                });
                frameCache.requestPrefetch (file, clip.sourceOffset);
            }
        }

        loaded.mediaClips.push_back (std::move (clip));
    });

    forEachInGroup (timeline, "FXClips", "FXClip", [&] (const juce::XmlElement& e)
    {
        FXClip clip;
        clip.track = mapTrack (OutsideNumbers::intAttribute (e, "track", 0), 0);
        clip.name = e.getStringAttribute ("name", "Snap Filter");
        clip.start = readTime (e, "start", 0.0);
        clip.duration = readSpan (e, "duration", 4.0);
        clip.filterType = OutsideNumbers::intAttribute (e, "filterType", 0);
        clip.intensity = readFloat (e, "intensity", 1.0f);
        loaded.fxClips.push_back (std::move (clip));
    });

    if (auto* lanes = timeline.getChildByName ("AutomationLanes"))
        readLanes (*lanes, "Lane", loaded.automationLanes);

    const int layeringMode = OutsideNumbers::intAttribute (timeline, "visualLayeringMode", (int) VisualLayeringMode::TopTrackIsFront);

    {
        const juce::ScopedLock sl (lock);

        tracks = std::move (loaded.tracks);
        audioClips = std::move (loaded.audioClips);
        sceneClips = std::move (loaded.sceneClips);
        lyricClips = std::move (loaded.lyricClips);
        logoClips = std::move (loaded.logoClips);
        mediaClips = std::move (loaded.mediaClips);
        fxClips = std::move (loaded.fxClips);
        automationLanes = std::move (loaded.automationLanes);

        // Not clamped: every value but 0 behaves as TopTrackIsFront. Looping and the selected
        // track are the user's and stay.
        visualLayeringMode = layeringMode;
        playheadSeconds = 0.0;
        playing = false;

        clearUndoHistory();
    }

    return true;
}

} // namespace kst
