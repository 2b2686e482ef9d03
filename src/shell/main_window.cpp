/*
 * Fills one widget with a web view and decides whether a close request ends the window. A normal
 * close asks the guard first; closeForReal sets a flag that skips it, so the page can hold a close
 * back and finish it later.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app_page.h"

namespace quarvel {

MainWindow::MainWindow(const WindowConfig& config, QWebEngineProfile* profile) {
  // A QColor built from a QRgb ignores the alpha byte, so the background is opaque.
  const QColor background(QRgb(config.background));
  setWindowTitle(QString::fromStdString(config.title));
  setObjectName(QString::fromStdString(config.label));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  setPalette(palette);
  setAutoFillBackground(true);

  view_ = new QWebEngineView(this);
  auto* page = new AppPage(profile, view_);
  page->setBackgroundColor(background);
  view_->setPage(page);
  view_->setContextMenuPolicy(Qt::NoContextMenu);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_);

  setMinimumSize(config.min_width, config.min_height);
  resize(config.width, config.height);
  // Half the configured size is taken off the centre: 1200x800 around (960, 520) starts at (360,
  // 120).
  if (config.centered) {
    if (const QScreen* screen = this->screen()) {
      const QRect available = screen->availableGeometry();
      move(available.center() - QPoint(config.width / 2, config.height / 2));
    }
  }
}

// The page must go before its profile; the profile outlives the window.
MainWindow::~MainWindow() { delete view_->page(); }

void MainWindow::closeForReal() {
  closing_for_real_ = true;
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Without a guard every close goes through.
  if (!closing_for_real_ && close_guard_ && close_guard_()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace quarvel
