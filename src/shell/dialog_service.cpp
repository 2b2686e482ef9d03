/*
 * Turns a request with JSON arguments into a native Qt dialog and hands the outcome to `done`.
 * run() picks the operation, which reads its arguments before showing anything; an InvalidArgument
 * thrown on the way becomes a failure answer in run(). The dialogs open without blocking, so the
 * answer comes later from their finished signal, with null for a cancelled file dialog. In test
 * mode stored answers are given at once instead; they start from the environment and can be
 * replaced through setAnswers().
 */
#include "dialog_service.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "service_arguments.h"

namespace quarvel {

using nlohmann::json;

namespace {

// "Quarvel-Projekt (*.prcad);;Bilder (*.png *.jpg)" from [{name, extensions}].
QString filterText(const json& args) {
  // A missing or null list gives an empty text. Every malformed part is reported under the key
  // "filters", since that is the argument the caller passed.
  QStringList filters;
  const auto it = args.find("filters");
  if (it == args.end() || it->is_null()) return {};
  if (!it->is_array()) throw InvalidArgument("filters");
  for (const auto& filter : *it) {
    if (!filter.is_object()) throw InvalidArgument("filters");
    QStringList patterns;
    const auto extensions = filter.find("extensions");
    if (extensions != filter.end() && !extensions->is_null()) {
      if (!extensions->is_array()) throw InvalidArgument("filters");
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) throw InvalidArgument("filters");
        patterns << QStringLiteral("*.") + QString::fromStdString(extension.get<std::string>());
      }
    }
    std::string name;
    try {
      // A bad value would be reported here as "name", which is no argument of the dialog itself,
      // so the error is thrown again as "filters".
      name = optionalText(filter, "name");
    } catch (const InvalidArgument&) {
      throw InvalidArgument("filters");
    }
    // The two-argument arg() fills both places in one pass, so a filter name that itself contains
    // "%2" stays as written. Chained calls would replace it with the patterns.
    filters << QStringLiteral("%1 (%2)").arg(QString::fromStdString(name), patterns.join(u' '));
  }
  return filters.join(QStringLiteral(";;"));
}

QString text(const json& args, const char* key) {
  return QString::fromStdString(optionalText(args, key));
}

json presetFromEnvironment(const char* name) {
  const QByteArray value = qgetenv(name);
  // Unset and empty variables both become null, which the page reads as a cancelled dialog.
  return value.isEmpty() ? json(nullptr) : json(value.toStdString());
}

}  // namespace

DialogService::DialogService(QWidget* window, bool test_mode)
    : window_(window), test_mode_(test_mode) {
  if (test_mode_) {
    open_answer_ = presetFromEnvironment("QUARVEL_TEST_OPEN_PATH");
    save_answer_ = presetFromEnvironment("QUARVEL_TEST_SAVE_PATH");
  }
}

void DialogService::setAnswers(const json& answers) {
  // Only the keys present change: {"open": null} makes open answer as cancelled and leaves the
  // save answer alone. An answer is not used up; it serves every later dialog until it is
  // replaced.
  if (answers.contains("open")) open_answer_ = answers["open"];
  if (answers.contains("save")) save_answer_ = answers["save"];
}

void DialogService::run(const std::string& operation, const json& args, Done done) {
  // Logged before the arguments are checked, so refused calls and unknown operations appear in the
  // log too.
  if (test_mode_) log_.push_back({{"kind", operation}, {"options", args}});
  try {
    // `done` is passed as a copy, because the handler below still needs it when reading the
    // arguments throws.
    if (operation == "open") return open(args, done);
    if (operation == "save") return save(args, done);
    if (operation == "message") return message(args, done);
  } catch (const InvalidArgument& error) {
    return done(CommandOutcome::failure(invalidArgumentText(error.key, "dialog", operation)));
  }
  done(CommandOutcome::failure("Den Dialog " + operation + " gibt es nicht."));
}

void DialogService::open(const json& args, Done done) {
  // Every argument is read before anything is shown, so a refusal never leaves a dialog open.
  const bool multiple = optionalFlag(args, "multiple", false);
  const bool directory = optionalFlag(args, "directory", false);
  const QString title = text(args, "title");
  const QString start = text(args, "defaultPath");
  const QString filters = filterText(args);
  if (test_mode_) {
    json answer = open_answer_;
    // With `multiple` the page expects a list, so a single preset path "a" becomes ["a"]. Null and
    // ready-made lists pass unchanged.
    if (multiple && answer.is_string()) answer = json::array({answer});
    return done(CommandOutcome::success(answer));
  }
  auto* dialog = new QFileDialog(window_, title, start, filters);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // `directory` wins over `multiple` for what can be picked, but the answer still has the form
  // `multiple` asks for: one folder in a list.
  if (directory)
    dialog->setFileMode(QFileDialog::Directory);
  else
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  // WA_DeleteOnClose deletes the dialog only once control is back in the event loop, so its
  // selection can still be read in this handler.
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, multiple, done](int result) {
    const QStringList files = dialog->selectedFiles();
    if (result != QDialog::Accepted || files.isEmpty())
      return done(CommandOutcome::success(nullptr));
    if (!multiple) return done(CommandOutcome::success(files.first().toStdString()));
    json list = json::array();
    for (const QString& file : files) list.push_back(file.toStdString());
    done(CommandOutcome::success(std::move(list)));
  });
  dialog->open();
}

void DialogService::save(const json& args, Done done) {
  const QString title = text(args, "title");
  const QString start = text(args, "defaultPath");
  const QString filters = filterText(args);
  if (test_mode_) return done(CommandOutcome::success(save_answer_));
  auto* dialog = new QFileDialog(window_, title, start, filters);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile also accepts a name that does not exist yet, which a first save needs.
  dialog->setFileMode(QFileDialog::AnyFile);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
    const QStringList files = dialog->selectedFiles();
    if (result != QDialog::Accepted || files.isEmpty())
      return done(CommandOutcome::success(nullptr));
    done(CommandOutcome::success(files.first().toStdString()));
  });
  dialog->open();
}

void DialogService::message(const json& args, Done done) {
  const std::string kind = optionalText(args, "kind", "info");
  const QString title = text(args, "title");
  const QString body = text(args, "message");
  if (test_mode_) return done(CommandOutcome::success(nullptr));
  // An unknown kind is shown as plain information rather than refused.
  const auto icon = kind == "error"     ? QMessageBox::Critical
                    : kind == "warning" ? QMessageBox::Warning
                                        : QMessageBox::Information;
  auto* box = new QMessageBox(icon, title.isEmpty() ? QStringLiteral("Quarvel") : title, body,
                              QMessageBox::Ok, window_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, box,
                   [done](int) { done(CommandOutcome::success(nullptr)); });
  box->open();
}

}  // namespace quarvel
