// The right-hand assistant group (its title names the AI chosen): the teacher's notes, the
// ending, the proposal and its insertion. The request runs while the window keeps working.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "assistant/ai_settings.h"
#include "assistant/gemini_client.h"
#include "assistant/name_masking.h"
#include "assistant/openai_client.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace fumidori {

class Desktop;
class Session;

class AssistantPanel : public QWidget {
  Q_OBJECT

 public:
  // `length_row` (the target length) goes between the notes and the ending.
  AssistantPanel(Session& session, Desktop& desktop, QWidget* length_row,
                 QWidget* parent = nullptr);

  void generate_ai_shoken();
  void insert_ai_output();
  // The memo as it is sent: the class's names replaced by stand-ins.
  MaskedText masked_memo() const;
  void show_masked_memo();

  // The key from the settings; empty when none is registered.
  void set_api_key(const QString& key) {
    api_key_ = key;
    stored_api_key_.reset();
  }
  // The key as its settings row holds it (protected): opened when it is first needed, so the key
  // library does not start with the window.
  void set_stored_api_key(const QString& stored) { stored_api_key_ = stored; }
  const QString& api_key() const;
  // The notes and the proposal follow the window's text size.
  void set_text_size(int points);
  // Where "📒 タネから入れる" takes the chosen student's notes for the memo (one per line); the
  // button is there once a source is given.
  void set_memo_source(std::function<QString()> source);
  // Adds the notes to the memo (after what is already typed).
  void fill_memo_from_notes();

  // The client, for pointing it elsewhere (tests use a server of their own).
  GeminiClient& gemini() { return gemini_; }
  OpenAiClient& openai() { return openai_; }

  // Which AI to ask (the teacher's setting within the school's policy); with none the panel shows
  // one line and asks nothing.
  void set_ai_settings(const AiSettings& settings);
  const AiSettings& ai_settings() const { return ai_; }
  bool busy() const;
  // Stops waiting for the request running; nothing of it is kept.
  void cancel_request();

 signals:
  // The proposal, to go in at the editor's insertion cursor.
  void insertRequested(const QString& text);
  // The group's title for the AI now chosen (assistant_title()).
  void titleChanged(const QString& title);

 private:
  struct Proposal {
    std::int64_t student_id = 0;
    QString student;  // "3番 山田 花子"
  };

  void on_reply(const QString& text);
  void on_failure(const QString& error);
  // Why the OpenAI-compatible settings cannot be used; nothing when they can.
  std::optional<QString> connection_problem() const;
  void prepare_openai();
  const QString& openai_key() const;
  void request_started();
  void request_ended();
  void show_elapsed();

  Session& session_;
  Desktop& desktop_;
  mutable QString api_key_;
  mutable std::optional<QString> stored_api_key_;
  GeminiClient gemini_;
  OpenAiClient openai_;
  AiSettings ai_;
  mutable std::optional<QString> openai_key_;
  QWidget* controls_ = nullptr;
  QLabel* lbl_no_ai_ = nullptr;
  QLabel* lbl_elapsed_ = nullptr;
  QPushButton* btn_cancel_ = nullptr;
  QTimer elapsed_timer_;
  QElapsedTimer since_;
  QPlainTextEdit* text_ai_input_ = nullptr;
  QPushButton* btn_memo_from_notes_ = nullptr;
  std::function<QString()> memo_source_;
  QPlainTextEdit* text_ai_output_ = nullptr;
  QComboBox* combo_tone_ = nullptr;
  QPushButton* btn_generate_ = nullptr;
  // The request running: the names it masked and whom it is for.
  MaskedText request_names_;
  std::optional<Proposal> request_for_;
  // Whom the proposal in the output field was written for.
  std::optional<Proposal> proposal_for_;
  // The line the proposal ends with when stand-ins belong to nobody; empty otherwise.
  QString notice_;
};

}  // namespace fumidori
