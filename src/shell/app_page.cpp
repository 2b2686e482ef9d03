#include "app_page.h"

#include <QWebEngineSettings>

#include "scheme_handler.h"

namespace quarvel {

bool isAppUrl(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String(kSchemeName) &&
         url.host() == QLatin1String(kSchemeHost) && url.port() == -1 && url.userInfo().isEmpty();
}

AppPage::AppPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  // A file dropped on the page would otherwise be opened in its place.
  settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  return isAppUrl(url);
}

}  // namespace quarvel
