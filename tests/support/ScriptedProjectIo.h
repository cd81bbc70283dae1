#pragma once

// Scripted stand-ins for the user's side of saving and opening: answers to the questions and
// the file a chooser returns, recorded so a test can check what was asked and in which order.

#include "ui/project/FileChooserRequest.h"
#include "ui/project/UserPrompts.h"

#include <deque>
#include <vector>

namespace qvtest
{

/** Answers questions from a script (Cancel and "do not replace" once it runs out) and records
    each question and report in `log`, in order, together with the chooser's requests when a
    ScriptedChooser shares the log. With `holdSaveQuestions` a "save changes?" question stays
    open, as an alert window does, until the test answers it with answerHeldSaveQuestion.
    `flowWindowShown` is whether a save flow's window is there to be brought to the front. */
struct ScriptedPrompts : kst::UserPrompts
{
    std::deque<SaveChoice> saveAnswers;
    std::deque<bool> replaceAnswers;
    juce::StringArray asked, problems;
    juce::StringArray* log = nullptr;
    bool holdSaveQuestions = false;
    std::deque<std::function<void (SaveChoice)>> heldSaveQuestions;
    int timesBroughtToFront = 0;
    bool flowWindowShown = true;

    void askSaveChanges (const juce::String& name, std::function<void (SaveChoice)> answer) override
    {
        note (asked, "save changes: " + name);

        if (holdSaveQuestions)
        {
            heldSaveQuestions.push_back (std::move (answer));
            return;
        }

        auto choice = saveAnswers.empty() ? SaveChoice::cancel : saveAnswers.front();
        if (! saveAnswers.empty())
            saveAnswers.pop_front();
        answer (choice);
    }

    bool bringSaveFlowToFront() override
    {
        if (flowWindowShown)
            ++timesBroughtToFront;
        return flowWindowShown;
    }

    /** Answers the oldest question still open. */
    void answerHeldSaveQuestion (SaveChoice choice)
    {
        auto answer = std::move (heldSaveQuestions.front());
        heldSaveQuestions.pop_front();
        answer (choice);
    }

    void askReplaceFile (const juce::File& file, std::function<void (bool)> answer) override
    {
        note (asked, "replace: " + file.getFileName());
        auto replace = ! replaceAnswers.empty() && replaceAnswers.front();
        if (! replaceAnswers.empty())
            replaceAnswers.pop_front();
        answer (replace);
    }

    void showProblem (const juce::String& title, const juce::String& message) override
    {
        note (problems, title + ": " + message);
    }

private:
    void note (juce::StringArray& list, const juce::String& text)
    {
        list.add (text);
        if (log != nullptr)
            log->add (text);
    }
};

/** A chooser that records its request and answers at once with a prepared file (an empty file:
    the user cancelled): the next of `answers` while there are any, else `answer`. With `hold`
    it stays open, as a chooser window does, until the test answers it with answerHeld. */
struct ScriptedChooser
{
    juce::File answer;
    std::deque<juce::File> answers;
    std::vector<kst::FileChooserRequest> requests;
    juce::StringArray* log = nullptr;
    bool hold = false;
    std::deque<std::function<void (const juce::File&)>> held;

    /** Answers the oldest chooser still open with `file`. */
    void answerHeld (const juce::File& file)
    {
        auto done = std::move (held.front());
        held.pop_front();
        done (file);
    }

    kst::FileChooserLauncher launcher()
    {
        return [this] (const kst::FileChooserRequest& request, std::function<void (const juce::File&)> done)
        {
            requests.push_back (request);
            if (log != nullptr)
                log->add ("chooser: " + request.title);

            if (hold)
            {
                held.push_back (std::move (done));
                return;
            }

            auto chosen = answer;
            if (! answers.empty())
            {
                chosen = answers.front();
                answers.pop_front();
            }
            done (chosen);
        };
    }
};

} // namespace qvtest
