#pragma once
// The Animation page's content: the OpenGL preview inside Panel1 and the playback, camera,
// look-at, lighting and colour controls around it. The main window owns the page widget
// (with its backdrop and navigation bar) and hands it here; this object creates its controls
// as children of that page and lives as long as the window.
#include <QObject>

#include <memory>

class QWidget;
class TTarvo_Application;

class TAnimationPage : public QObject {
    Q_OBJECT
public:
    TAnimationPage(TTarvo_Application& app, QWidget* page);
    ~TAnimationPage() override;

    // Entering the page: StartAnimationView, UpdateFrameControls, ComputeAnimationBounds.
    void StartAnimationView();
    void StopAnimationView();
    void UpdateFrameControls();
    void ComputeAnimationBounds();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // the controls themselves are owned by the page widget
};
