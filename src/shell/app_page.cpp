/*
 * Decides which URLs belong to the program and keeps the web page on them.
 * acceptNavigationRequest() puts each request to isAppUrl(), for subframes as well as the main
 * frame. The shared flag additionally admits http on the loopback address, at whatever port, while
 * it is set.
 */
#include "app_page.h"

#include <QWebEngineSettings>
#include <atomic>

#include "scheme_handler.h"

namespace quarvel {

namespace {
std::atomic<bool> g_loopback_pages{false};
}  // namespace

void allowLoopbackPagesForTests(bool allowed) { g_loopback_pages = allowed; }

bool isAppUrl(const QUrl& url) {
  if (!url.isValid() || !url.userInfo().isEmpty()) return false;
  if (url.scheme() == QLatin1String(kSchemeName)) {
    // port() is -1 when the URL names no port, so host "app" with an explicit port 80 is refused.
    return url.host() == QLatin1String(kSchemeHost) && url.port() == -1;
  }
  return g_loopback_pages && url.scheme() == QLatin1String("http") &&
         url.host() == QLatin1String("127.0.0.1");
}

AppPage::AppPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  // A file dropped on the page would otherwise be opened in its place.
  settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  return isAppUrl(url);
}

}  // namespace quarvel
