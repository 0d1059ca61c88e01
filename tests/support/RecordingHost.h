#pragma once
// A host for tests: answers questions from a script and records every call the project object
// makes (questions, notes, message boxes, progress steps, repaints), so tests assert on what a
// user would have seen and in which order.
#include "project/TarvoHost.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class RecordingHost : public TTarvoHost {
  public:
    enum class Kind { Prompt, Confirm, Note, Message, ProgressRange, ProgressPosition, Repaint };

    struct Event {
        Kind kind = Kind::Note;
        std::string caption; // Prompt, Confirm, Note
        std::string text;    // the message (Prompt, Confirm, Note, Message)
        std::string value;   // Prompt: the value handed back
        bool answer = false; // Prompt, Confirm: true for "Ok"
        int first = 0;       // ProgressRange: minimum; ProgressPosition: position
        int second = 0;      // ProgressRange: maximum
    };

    // Scripted answers, used in order. When the script runs out, questions are answered with
    // DefaultAnswer and an empty value; set FailOnUnscripted to make that an error instead.
    void AnswerPrompt(bool ok, std::string value) { prompts_.push_back({ok, std::move(value)}); }
    void AnswerConfirm(bool ok) { confirms_.push_back(ok); }
    bool DefaultAnswer = true;
    bool FailOnUnscripted = false;

    std::vector<Event> Events;

    // Everything recorded of one kind, in order.
    std::vector<Event> Of(Kind kind) const
    {
        std::vector<Event> out;
        std::copy_if(Events.begin(), Events.end(), std::back_inserter(out),
                     [kind](const Event& e) { return e.kind == kind; });
        return out;
    }
    // The message texts of one kind, in order.
    std::vector<std::string> Texts(Kind kind) const
    {
        std::vector<std::string> out;
        for (const Event& e : Events)
            if (e.kind == kind) out.push_back(e.text);
        return out;
    }
    std::size_t Count(Kind kind) const { return Of(kind).size(); }
    // Positions set on the progress bar, in order.
    std::vector<int> ProgressSteps() const
    {
        std::vector<int> out;
        for (const Event& e : Events)
            if (e.kind == Kind::ProgressPosition) out.push_back(e.first);
        return out;
    }
    void Clear() { Events.clear(); }
    bool ScriptUsedUp() const { return prompts_.empty() && confirms_.empty(); }

    bool PromptValue(const std::string& caption, const std::string& message,
                     std::string& value) override
    {
        std::pair<bool, std::string> answer{DefaultAnswer, std::string()};
        if (!prompts_.empty()) {
            answer = std::move(prompts_.front());
            prompts_.pop_front();
        } else if (FailOnUnscripted) {
            throw std::logic_error("unscripted prompt: " + message);
        }
        value = answer.second;
        Record(Kind::Prompt, caption, message).value = value;
        Events.back().answer = answer.first;
        return answer.first;
    }

    bool ConfirmMessage(const std::string& caption, const std::string& message) override
    {
        bool answer = DefaultAnswer;
        if (!confirms_.empty()) {
            answer = confirms_.front();
            confirms_.pop_front();
        } else if (FailOnUnscripted) {
            throw std::logic_error("unscripted confirmation: " + message);
        }
        Record(Kind::Confirm, caption, message).answer = answer;
        return answer;
    }

    void NoteMessage(const std::string& caption, const std::string& message) override
    {
        Record(Kind::Note, caption, message);
    }

    void ShowMessage(const std::string& text) override { Record(Kind::Message, {}, text); }

    void SetProgressRange(int minimum, int maximum) override
    {
        Event& e = Record(Kind::ProgressRange);
        e.first = minimum;
        e.second = maximum;
    }

    void SetProgressPosition(int position) override
    {
        position_ = position;
        Record(Kind::ProgressPosition).first = position;
    }

    int ProgressPosition() const override { return position_; }

    void RepaintNow() override { Record(Kind::Repaint); }

  private:
    Event& Record(Kind kind, const std::string& caption = {}, const std::string& text = {})
    {
        Event e;
        e.kind = kind;
        e.caption = caption;
        e.text = text;
        Events.push_back(std::move(e));
        return Events.back();
    }

    std::deque<std::pair<bool, std::string>> prompts_;
    std::deque<bool> confirms_;
    int position_ = 0;
};
