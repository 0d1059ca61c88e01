#pragma once
// The progress bar of tarvo-batch: one line on a terminal, redrawn in place.
//
//   frames     [#########...........]  14/30  9.3/s  0:02 left
//
// A step starts with its name and total; updates redraw at most ten times a second over the
// whole run (the first at once); Clear erases the line. A disabled bar writes nothing at all, so
// the tool stays silent when standard error is a file or a pipe, or with --quiet.
#include <functional>
#include <ostream>
#include <string>

// The line for done of total after elapsed seconds, at most width characters (a terminal
// wraps a longer one and the carriage return no longer reaches its start). Rate and time left
// appear once something is done; done is clamped to 0..total.
std::string ProgressLine(const std::string& step, int done, int total, double elapsed, int width);

// True when standard error is a terminal.
bool StandardErrorIsTerminal();
// The terminal's width in columns, 80 when it cannot be asked.
int TerminalColumns();

class TProgressBar {
  public:
    using Clock = std::function<double()>; // seconds, increasing

    static constexpr double kRedrawInterval = 0.1;

    // out receives the drawing; clock defaults to a steady clock; width as for ProgressLine,
    // 0 for the terminal's width at each draw.
    TProgressBar(std::ostream& out, bool enabled, Clock clock = {}, int width = 0);
    ~TProgressBar();
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;

    // Starts a step: the rate and time left are measured from here. Nothing is drawn yet.
    void Start(const std::string& step, int total);
    void Update(int done);
    // Erases the line if one is drawn.
    void Clear();
    bool Drawn() const { return drawn_; }

  private:
    std::ostream& out_;
    bool enabled_;
    Clock clock_;
    int width_;
    std::string step_;
    int total_ = 0;
    double start_ = 0;
    double lastDraw_ = -1e300; // the first update draws at once
    bool drawn_ = false;
};
