// Prints what the kernel's own kconfig parser reads of one Kconfig file:
// built by tools/oracle/kconfig-judge against the kernel's
// scripts/kconfig (parser, lexer, menus, symbols, expressions), it parses
// ROOT as the root of a tree (conf_parse: a file it sources is found in
// $srctree), ROOT sourcing FILE, and prints, in order, each menu node
// defined in FILE: its
// kind, symbol and type, prompt, dependencies, the properties of its
// symbol defined there (defaults, selects, ranges: their expressions, a
// string constant quoted), and its help text. Strings are escaped
// (\t, \n, \\) so that each record is one line; a tab that kconfig reads
// shows as \t.
//
//   kconfig-dump ROOT FILE
//
// The macro language's $(shell,...) runs nothing here: popen fails, and
// kconfig stops, so a file that asks for it is not read.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lkc.h"

FILE* judge_no_popen(const char* command, const char* mode) {
  (void)command;
  (void)mode;
  return NULL;
}

static const char* judged;

static void put(const char* text) {
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '\t') fputs("\\t", stdout);
    else if (*c == '\n') fputs("\\n", stdout);
    else if (*c == '\\') fputs("\\\\", stdout);
    else putchar(*c);
  }
}

static void put_expr(struct expr* e) {
  struct gstr gs = str_new();
  expr_gstr_print(e, &gs);
  put(str_get(&gs));
  str_free(&gs);
}

static void dump(struct menu* menu) {
  for (; menu; menu = menu->next) {
    if (menu->file && strcmp(menu->file->name, judged) == 0) {
      printf("node %d ", menu->lineno);
      if (menu->sym) {
        put(menu->sym->name ? menu->sym->name : "(choice)");
        printf(" %s", sym_type_name(menu->sym->type));
      }
      if (menu->prompt) {
        printf(" %s \"", prop_get_type_name(menu->prompt->type));
        put(menu->prompt->text);
        putchar('"');
        if (menu->prompt->visible.expr) {
          fputs(" if ", stdout);
          put_expr(menu->prompt->visible.expr);
        }
      }
      if (menu->dep) {
        fputs(" depends ", stdout);
        put_expr(menu->dep);
      }
      putchar('\n');
      if (menu->sym) {
        for (struct property* prop = menu->sym->prop; prop; prop = prop->next) {
          if (prop->menu != menu || prop == menu->prompt) continue;
          printf("prop %s ", prop_get_type_name(prop->type));
          if (prop->expr) put_expr(prop->expr);
          if (prop->visible.expr) {
            fputs(" if ", stdout);
            put_expr(prop->visible.expr);
          }
          putchar('\n');
        }
      }
      if (menu->help) {
        fputs("help ", stdout);
        put(menu->help);
        putchar('\n');
      }
    }
    if (menu->list) dump(menu->list);
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: kconfig-dump ROOT FILE\n");
    return 2;
  }
  judged = argv[2];
  conf_parse(argv[1]);
  dump(&rootmenu);
  return 0;
}
