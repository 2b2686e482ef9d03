#pragma once
// The window "main": one web view filling it, the page's background colour before it paints, and
// the close request that goes to the page first.
#include <QWidget>
#include <functional>

#include "app_context.h"

class QWebEngineProfile;
class QWebEngineView;

namespace quarvel {

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  MainWindow(const WindowConfig& config, QWebEngineProfile* profile);
  ~MainWindow() override;

  QWebEngineView* view() const { return view_; }

  // Asked on every close request that is not already final: true when the page has taken the
  // request over (it answers later by destroying the window or not at all).
  void setCloseGuard(std::function<bool()> guard) { close_guard_ = std::move(guard); }

  // Closes without asking the page again: the page's "destroy".
  void closeForReal();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWebEngineView* view_ = nullptr;
  std::function<bool()> close_guard_;
  bool closing_for_real_ = false;
};

}  // namespace quarvel
