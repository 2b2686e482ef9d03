#pragma once
// The web page of the window "main". It only ever shows the program's own page under
// quarvel://app/: links, scripts and dropped files that would lead anywhere else are refused and
// change nothing, so no foreign page reaches the bridge and the open project is never dropped
// without the question about unsaved changes.
#include <QUrl>
#include <QWebEnginePage>

namespace quarvel {

// True for URLs of the program's own origin (scheme quarvel, host app), and in test runs that
// allow it also for pages of a development server on the loopback address.
bool isAppUrl(const QUrl& url);

// Test runs (QUARVEL_TEST=1) load fixture pages and the page's modules from a development server
// on 127.0.0.1; only such runs may count that origin as the program's own.
void allowLoopbackPagesForTests(bool allowed);

class AppPage : public QWebEnginePage {
  Q_OBJECT
 public:
  AppPage(QWebEngineProfile* profile, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

}  // namespace quarvel
