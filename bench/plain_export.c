/* The term workbook written the plain way: C, SQLite's C API and libxlsxwriter, one class after
 * another straight from the data file into the sheets. The anchor of the program's own export in
 * the benchmarks: the same sheets, cells, formats, row heights and page setup.
 *
 *   fumidori_plain_export DATAFILE OUT.xlsx TERM
 *
 * Prints the milliseconds the export took, the kilobytes of memory it added at its peak, and the
 * kilobytes of anonymous memory (the heap, not the code of the libraries) it added by its end. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xlsxwriter.h>

/* The order here is the column order of the sheet, and each string is matched byte for byte
   against subject_name, so a changed spelling silently drops that subject's remarks. The 14
   entries must agree with count in main and with the size of Student.remarks. */
static const char* const ELEMENTARY[] = {
    "国語",     "社会",    "算数", "理科",           "生活", "音楽",
    "図画工作", "家庭",    "体育", "外国語（活動）", "道徳", "総合的な学習の時間",
    "特別活動", "総合所見"};
static const char* const JUNIOR_HIGH[] = {"道徳", "総合的な学習の時間",
                                          "特別活動（係・生徒会・行事）", "部活動の記録",
                                          "総合所見（生活・行動面）"};

/* Scans the whole of /proc/self/status for the line starting with field; the colon belongs in the
   argument so that a longer name cannot match. The result is 0 when the file or the field is
   absent. */
static long status_kb(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  size_t n = strlen(field);
  while (f && fgets(line, sizeof line, f)) {
    if (strncmp(line, field, n) == 0) kb = strtol(line + n, NULL, 10);
  }
  if (f) fclose(f);
  return kb;
}

/* Lines of a remark in a 30-unit column: a wide character takes two units. */
static int remark_lines(const unsigned char* s) {
  int lines = 0, units = 0;
  for (;;) {
    unsigned c = *s;
    if (c == 0 || c == '\n') {
      /* 16 wide characters make 32 units, and (32 + 29) / 30 gives 2 lines. An empty paragraph
         gives 0 and is raised to 1, so blank lines keep their height. */
      int l = (units + 29) / 30;
      lines += l < 1 ? 1 : l;
      units = 0;
      if (c == 0) break;
      ++s;
      continue;
    }
    unsigned cp;
    int len;
    if (c < 0x80)
      cp = c, len = 1;
    else if (c < 0xE0)
      cp = c & 0x1F, len = 2;
    else if (c < 0xF0)
      cp = c & 0x0F, len = 3;
    else
      cp = c & 0x07, len = 4;
    /* Each continuation byte adds six bits: 国 is E5 9B BD, so 5 grows to 0x15B and then to 0x56FD. */
    for (int i = 1; i < len && s[i]; ++i) cp = (cp << 6) | (s[i] & 0x3F);
    s += len;
    /* The carriage return of a CRLF pair takes no width; the newline after it ends the paragraph. */
    if (cp == '\r' && *s == '\n') continue;
    /* Half-width katakana sit high in the code range but are narrow, hence the exception to the
       0x1100 limit. */
    units += (cp < 0x1100 || (cp >= 0xFF61 && cp <= 0xFF9F)) ? 1 : 2;
  }
  return lines;
}

/* Builds one of the four cell formats shared by all sheets: wrapped and top-aligned for remarks,
   centred both ways for number and name. */
static lxw_format* body(lxw_workbook* wb, int subject, int zebra) {
  lxw_format* f = workbook_add_format(wb);
  format_set_font_name(f, "BIZ UDPゴシック");
  format_set_font_size(f, 10);
  if (subject) {
    format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    format_set_text_wrap(f);
  } else {
    format_set_align(f, LXW_ALIGN_CENTER);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
  }
  format_set_border(f, LXW_BORDER_THIN);
  format_set_border_color(f, 0xD9D9D9);
  if (zebra) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, 0xF2F5F8);
  }
  return f;
}

/* One student being gathered from several query rows. The remarks are heap copies indexed by
   subject column; NULL means no record has been seen yet. */
typedef struct {
  char number[64];
  char name[256];
  char* remarks[14];
} Student;

/* Writes one finished row and empties the remarks, so the caller can fill the same Student again. */
static void write_student(lxw_worksheet* ws, lxw_row_t row, Student* s, int subjects,
                          lxw_format* key, lxw_format* remark) {
  int lines = 0;
  for (int i = 0; i < subjects; ++i) {
    if (s->remarks[i] && *s->remarks[i]) {
      int l = remark_lines((const unsigned char*)s->remarks[i]);
      if (l > lines) lines = l;
    }
  }
  /* The tallest remark decides: 4 lines give 64 and are raised to 70, 5 give 79, 28 give 424 and
     are cut to 409, about the most Excel allows for a row. */
  double height = lines * 15.0 + 4;
  if (height < 70) height = 70;
  if (height > 409) height = 409;
  worksheet_set_row(ws, row, height, NULL);
  char* end = NULL;
  double number = strtod(s->number, &end);
  /* Only text that strtod consumes to its end becomes a number: "12" does, "12a" stays a string.
     Empty values are written as blank cells, which still carry the border and fill. */
  if (*s->number && end && *end == 0) {
    worksheet_write_number(ws, row, 0, number, key);
  } else if (*s->number) {
    worksheet_write_string(ws, row, 0, s->number, key);
  } else {
    worksheet_write_blank(ws, row, 0, key);
  }
  if (*s->name)
    worksheet_write_string(ws, row, 1, s->name, key);
  else
    worksheet_write_blank(ws, row, 1, key);
  for (int i = 0; i < subjects; ++i) {
    if (s->remarks[i] && *s->remarks[i])
      worksheet_write_string(ws, row, 2 + i, s->remarks[i], remark);
    else
      worksheet_write_blank(ws, row, 2 + i, remark);
    free(s->remarks[i]);
    /* NULL reopens the slot; otherwise the next student's remark for this subject would be taken
       for a duplicate. */
    s->remarks[i] = NULL;
  }
}

/* One query walks the classes and a second, rebound for each class, walks its students and their
   records. The clock covers everything from opening the database to closing the workbook. */
int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s DATAFILE OUT.xlsx TERM\n", argv[0]);
    return 2;
  }
  const long start_kb = status_kb("VmRSS:");
  const long start_anon_kb = status_kb("RssAnon:");
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);

  sqlite3* db = NULL;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) return 1;
  /* In this mode a row is flushed once a later one is begun, so the sheet must be written strictly
     from top to bottom. */
  lxw_workbook_options options = {.constant_memory = LXW_TRUE};
  lxw_workbook* wb = workbook_new_opt(argv[2], &options);
  if (!wb) return 1;

  lxw_format* title = workbook_add_format(wb);
  format_set_font_name(title, "BIZ UDPゴシック");
  format_set_font_size(title, 14);
  format_set_bold(title);
  format_set_font_color(title, 0x1F497D);
  format_set_align(title, LXW_ALIGN_VERTICAL_CENTER);
  lxw_format* header = workbook_add_format(wb);
  format_set_font_name(header, "BIZ UDPゴシック");
  format_set_font_size(header, 11);
  format_set_bold(header);
  format_set_font_color(header, 0xFFFFFF);
  format_set_pattern(header, LXW_PATTERN_SOLID);
  format_set_bg_color(header, 0x1F497D);
  format_set_align(header, LXW_ALIGN_CENTER);
  format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
  lxw_format* key[2] = {body(wb, 0, 0), body(wb, 0, 1)};
  lxw_format* remark[2] = {body(wb, 1, 0), body(wb, 1, 1)};

  sqlite3_stmt* classes = NULL;
  sqlite3_stmt* rows = NULL;
  sqlite3_prepare_v2(db,
                     "SELECT id, class_name, school_type, teacher_name FROM classes ORDER BY id",
                     -1, &classes, NULL);
  /* Each student with the term's records, the first record of a subject counting. */
  sqlite3_prepare_v2(db,
                     "SELECT s.id, s.attendance_number, s.student_name, r.subject_name, "
                     "r.final_text FROM students s LEFT JOIN shoken_records r ON r.student_id = "
                     "s.id AND r.term = ?1 WHERE s.class_id = ?2 "
                     "ORDER BY s.attendance_number ASC, s.id ASC, r.id ASC",
                     -1, &rows, NULL);
  while (sqlite3_step(classes) == SQLITE_ROW) {
    const char* class_name = (const char*)sqlite3_column_text(classes, 1);
    const int elementary = strcmp((const char*)sqlite3_column_text(classes, 2), "小学校") == 0;
    const char* const* subjects = elementary ? ELEMENTARY : JUNIOR_HIGH;
    const int count = elementary ? 14 : 5;
    const char* teacher = (const char*)sqlite3_column_text(classes, 3);
    char heading[1024];
    snprintf(heading, sizeof heading, "通知表所見一覧表 (%s) [%s (担任: %s 先生)]", argv[3],
             class_name, teacher ? teacher : "");
    char sheet_name[256];
    snprintf(sheet_name, sizeof sheet_name, "%s", class_name);

    /* SQLite refuses new bindings on a statement that is still mid-run, so the reset comes first. */
    sqlite3_reset(rows);
    sqlite3_bind_text(rows, 1, argv[3], -1, SQLITE_STATIC);
    sqlite3_bind_int64(rows, 2, sqlite3_column_int64(classes, 0));
    lxw_worksheet* ws = NULL;
    Student s = {0};
    sqlite3_int64 current = -1;
    lxw_row_t row = 3;
    while (sqlite3_step(rows) == SQLITE_ROW) {
      const sqlite3_int64 id = sqlite3_column_int64(rows, 0);
      /* The sheet is created at the first student, so a class without students gets none. */
      if (!ws) {
        ws = workbook_add_worksheet(wb, sheet_name);
        worksheet_set_row(ws, 0, 35, NULL);
        worksheet_merge_range(ws, 0, 0, 0, count + 1, heading, title);
        worksheet_set_row(ws, 2, 25, NULL);
        worksheet_write_string(ws, 2, 0, "番", header);
        worksheet_write_string(ws, 2, 1, "氏名", header);
        for (int i = 0; i < count; ++i) worksheet_write_string(ws, 2, 2 + i, subjects[i], header);
      }
      /* The ordering keeps a student's records adjacent, so a new id means the previous student is
         complete. Row 3 takes the plain formats, row 4 the shaded ones, and so on. */
      if (id != current) {
        if (current >= 0) {
          write_student(ws, row, &s, count, key[(row - 3) % 2], remark[(row - 3) % 2]);
          ++row;
        }
        current = id;
        snprintf(s.number, sizeof s.number, "%s",
                 sqlite3_column_text(rows, 1) ? (const char*)sqlite3_column_text(rows, 1) : "");
        snprintf(s.name, sizeof s.name, "%s", (const char*)sqlite3_column_text(rows, 2));
      }
      const char* subject = (const char*)sqlite3_column_text(rows, 3);
      const char* text = (const char*)sqlite3_column_text(rows, 4);
      /* A student without records this term still arrives as one row with a NULL subject, and is
         written with blank remarks. */
      for (int i = 0; subject && i < count; ++i) {
        if (strcmp(subject, subjects[i]) == 0) {
          /* Rows come in record id order, so the lowest id wins. A NULL text is stored as "" and
             still holds the slot against later records. */
          if (!s.remarks[i]) s.remarks[i] = strdup(text ? text : "");
          break;
        }
      }
    }
    if (!ws) continue;
    /* No further id follows the last student, so that row is written here. */
    write_student(ws, row, &s, count, key[(row - 3) % 2], remark[(row - 3) % 2]);
    worksheet_set_column(ws, 0, 0, 6, NULL);
    worksheet_set_column(ws, 1, 1, 16, NULL);
    worksheet_set_column(ws, 2, count + 1, 30, NULL);
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9);
    /* One page wide, with 0 leaving the number of pages downwards open. */
    worksheet_fit_to_pages(ws, 1, 0);
    worksheet_repeat_rows(ws, 0, 2);
    worksheet_set_margins(ws, 0.25, 0.25, 0.75, 0.75);
    worksheet_center_horizontally(ws);
    worksheet_set_footer(ws, "&C&A　ページ &P / &N");
  }
  /* Both statements must go first: sqlite3_close fails while any is outstanding. */
  sqlite3_finalize(rows);
  sqlite3_finalize(classes);
  sqlite3_close(db);
  /* Closing assembles and writes the xlsx file, so it belongs inside the measured time. */
  const lxw_error closed = workbook_close(wb);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (closed != LXW_NO_ERROR) return 1;
  printf("%.3f %ld %ld\n", (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6,
         status_kb("VmHWM:") - start_kb, status_kb("RssAnon:") - start_anon_kb);
  return 0;
}
