// "AIの接続先" in the settings group of the master tab: Gemini (the default), a board's
// OpenAI-compatible service, a model on this PC, or no AI; their address, model and key; a check
// that sends no child's data; and the school's policy file, which may fix the choice.
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "assistant/ai_settings.h"
#include "assistant/gemini_client.h"
#include "assistant/openai_client.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fumidori {

class BackgroundWork;
class Desktop;
class Session;

// The sentence the check sends: nothing of a child in it.
inline const QString CHECK_PROMPT = QStringLiteral("接続の確認です。「OK」とだけ返してください。");
// How many model names the drop-down holds; the search field finds the others.
inline constexpr qsizetype MODELS_SHOWN = 300;

class AiConnectionPanel : public QWidget {
  Q_OBJECT

 public:
  // `gemini_key` gives the Gemini key the settings hold, for the check.
  AiConnectionPanel(Session& session, Desktop& desktop, const AiSettings& stored,
                    const AiPolicy& policy, std::function<QString()> gemini_key,
                    QWidget* parent = nullptr);

  // Checks the fields and keeps them (the key protected); false when something is refused (a box
  // says why, nothing is kept).
  bool save_connection();
  // Sends the check's sentence with what the fields hold; the answer comes as a box.
  void check_connection();
  // The names the runtime on this PC serves, into the model field (read off the window's thread).
  void read_model_list();
  // The names that hold the search field's text, into the model field.
  void filter_models();
  // The model list is being read (tests wait for it).
  bool reading_models() const;

  GeminiClient& gemini_checker() { return gemini_; }
  OpenAiClient& openai_checker() { return openai_; }

 signals:
  // What the assistant now uses (within the policy).
  void aiSettingsChanged(const AiSettings& effective);

 private:
  AiProvider chosen() const;
  void show_fields();
  // The fields as settings (the key kept as stored unless a new one was typed).
  AiSettings from_fields(QString* typed_key) const;
  void check_finished(bool ok, const QString& text);
  void models_received(const QByteArray& body);
  void show_model_search(bool shown);

  Session& session_;
  Desktop& desktop_;
  AiSettings stored_;
  AiPolicy policy_;
  std::function<QString()> gemini_key_;
  GeminiClient gemini_;
  OpenAiClient openai_;
  QElapsedTimer check_clock_;
  QString check_model_;
  // The request running asks for the list of models.
  bool listing_ = false;
  QComboBox* combo_provider_ = nullptr;
  QLabel* lbl_policy_ = nullptr;
  QWidget* openai_fields_ = nullptr;
  QWidget* local_fields_ = nullptr;
  QLineEdit* entry_base_ = nullptr;
  QLineEdit* entry_model_ = nullptr;
  QLineEdit* entry_key_ = nullptr;
  QComboBox* combo_local_base_ = nullptr;
  QComboBox* combo_local_model_ = nullptr;
  QPushButton* btn_save_ = nullptr;
  QPushButton* btn_check_ = nullptr;
  QPushButton* btn_models_ = nullptr;
  QLabel* lbl_model_search_ = nullptr;
  QLineEdit* entry_model_search_ = nullptr;
  QLabel* lbl_models_shown_ = nullptr;
  BackgroundWork* model_reading_ = nullptr;
  QStringList model_names_;
};

}  // namespace fumidori
