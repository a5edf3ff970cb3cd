// The syntax tree of the style-sheet language: one small node class per token, rule,
// function call and "##" statement, with structural equality (same), a content hash that
// agrees with it (hash) and re-serialisation to sheet text (dump).
//
// Nodes are heap objects held only through QSharedPointer<_grammar>; a node may sit in
// several lists at once, so nodes are never changed once the parser has filled them.
// Threads: none of this keeps hidden state; a tree may be read from any thread once built.
#pragma once

#include "style/qss/Exception.h"

#include <QChar>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <utility>

class QFontInfo;

namespace NQUQss {

class _grammar {
public:
    // Node kinds. The value kinds (3 to 7, 97, 99) are also the kinds of typed values.
    enum _grammar_id : quint32 {
        CH = 1,
        VAR = 2,
        HEXCOLOR = 3,
        ID = 4,
        NUM = 5,
        LEN = 6,
        LIT = 7,
        TUPLE = 96,
        FONT = 97,
        COMPILED = 98,
        BLOB = 99,
        ERROR = 100,
        RULE = 1000,
        PROPERTY = 1001,
        FUNCTION = 1002,
        MACRO = 2000,
        OP = 2001,
        INCLUDE = 2002,
        DEFINE = 2003,
        IF = 2004,
        ELIF = 2005,
        ELSE = 2006,
        ENDIF = 2007,
        SELECT = 2008,
        WHEN = 2009,
        OTHERWISE = 2010,
        ENDSELECT = 2011,
        PRINT = 2012,
        DUMP = 2013,
        ASSERT = 2014,
        STYLE = 2015,
        PALETTE = 2016,
        MERGE = 2017,
    };

    _grammar(const _location& location, _grammar_id id);
    virtual ~_grammar();
    _grammar(const _grammar&) = delete;
    _grammar& operator=(const _grammar&) = delete;

    // Structural equality; locations never take part. The base compares kinds only.
    virtual bool same(const _grammar& other) const;
    // Content hash agreeing with same (Qt's hash functions, seed 0).
    virtual size_t hash() const;
    // Word-like tokens get one blank between two spaced neighbours when written out.
    virtual bool spaced() const;
    // The node as sheet text. With macros false a statement refuses (throws Exception
    // "DUMP: internal logical error"); with true statements are written as "//## " lines.
    virtual QString dump(bool macros) const = 0;

    _location location;
    _grammar_id id;

protected:
    [[noreturn]] void refuseDump() const;
};

using Node = QSharedPointer<_grammar>;
using NodeList = QList<Node>;

// Node-keyed hash tables: two distinct nodes with equal content are one key.
size_t qHash(const QSharedPointer<_grammar>& node, size_t seed) noexcept;
bool operator==(const QSharedPointer<_grammar>& a, const QSharedPointer<_grammar>& b) noexcept;

// Pairwise same: equal lengths and same elements at each position.
bool sameList(const NodeList& a, const NodeList& b);
bool sameLists(const QList<NodeList>& a, const QList<NodeList>& b);

// Two-character operators of macro expressions to the code character an _grammar_op holds.
extern const QMap<QString, QChar> sDigraphsMap;

// ---- tokens and values ------------------------------------------------------------------

class _grammar_ch : public _grammar {
public:
    _grammar_ch(const _location& location, QChar ch);
    bool same(const _grammar& other) const override;
    size_t hash() const override;
    QString dump(bool macros) const override;

    QChar ch;

protected:
    _grammar_ch(const _location& location, _grammar_id id, QChar ch);
};

// An operator of a macro expression; a digraph holds its code character (U+0003..U+0007).
class _grammar_op : public _grammar_ch {
public:
    _grammar_op(const _location& location, QChar ch);
};

class _grammar_blob : public _grammar {
public:
    _grammar_blob(const _location& location, const QString& text);
    bool same(const _grammar& other) const override;
    size_t hash() const override;
    bool spaced() const override;
    QString dump(bool macros) const override;

    QString text;

protected:
    _grammar_blob(const _location& location, _grammar_id id, const QString& text);
};

// "@name"; text is the name without "@".
class _grammar_var : public _grammar_blob {
public:
    _grammar_var(const _location& location, const QString& name);
    QString dump(bool macros) const override;
};

// "#digits"; text is the digits without "#".
class _grammar_hexcolor : public _grammar_blob {
public:
    _grammar_hexcolor(const _location& location, const QString& digits);
    QString dump(bool macros) const override;
};

// A raw "##" line before it is parsed; text is what follows "##".
class _grammar_macro : public _grammar_blob {
public:
    _grammar_macro(const _location& location, const QString& text);
    bool spaced() const override;
    QString dump(bool macros) const override;
};

// A double-quoted literal; text is what stood between the quotes, escapes as written.
class _grammar_lit : public _grammar_blob {
public:
    _grammar_lit(const _location& location, const QString& text);
    QString dump(bool macros) const override;
};

class _grammar_id : public _grammar_blob {
public:
    _grammar_id(const _location& location, const QString& text);
};

class _grammar_num : public _grammar {
public:
    _grammar_num(const _location& location, double real);
    _grammar_num(const _location& location, qint64 integral);
    bool same(const _grammar& other) const override;
    size_t hash() const override;
    bool spaced() const override;
    QString dump(bool macros) const override;

    qint32 is_real;  // 1 real, 0 integral
    union {
        qint64 integral;
        double real;
    } value;

protected:
    _grammar_num(const _location& location, _grammar_id id, double real);
    _grammar_num(const _location& location, _grammar_id id, qint64 integral);
    bool sameNumber(const _grammar_num& other) const;
    size_t numberHash() const;
    QString numberText() const;
};

// A number with a unit: "%" or unit letters.
class _grammar_len : public _grammar_num {
public:
    _grammar_len(const _location& location, double real, const QString& unit);
    _grammar_len(const _location& location, qint64 integral, const QString& unit);
    bool same(const _grammar& other) const override;
    size_t hash() const override;
    QString dump(bool macros) const override;

    QString unit;
};

class _grammar_font : public _grammar {
public:
    _grammar_font(const _location& location, const QFont& font);
    bool same(const _grammar& other) const override;
    size_t hash() const override;
    bool spaced() const override;
    QString dump(bool macros) const override;

    // The font as a style-sheet shorthand: words, size ("%1pt" with units > 0, else "%1px")
    // and the family in double quotes. ok (may be null) tells whether style and weight
    // were ones the sheet syntax knows.
    static QString fontShorthand(const QFontInfo& info, int units, double scale, bool* ok);
    // "normal", "italic", "oblique"; anything else gives "normal" and ok false.
    static QString fontStyle(QFont::Style style, bool* ok);
    // "100" .. "900" with "normal" for 400 and "bold" for 700; else "normal" and ok false.
    static QString fontWeight(int weight, bool* ok);

    QFont font;
};

// A sequence of nodes, such as a function argument of several tokens.
class _grammar_tuple : public _grammar {
public:
    _grammar_tuple(const _location& location, const NodeList& items = {});
    bool same(const _grammar& other) const override;
    bool spaced() const override;
    QString dump(bool macros) const override;

    NodeList items;

protected:
    _grammar_tuple(const _location& location, _grammar_id id, const NodeList& items);
};

// The result of inline compilation.
class _grammar_compiled : public _grammar_tuple {
public:
    _grammar_compiled(const _location& location, const NodeList& items = {});
};

// A failure carried as a node; it refuses every dump.
class _grammar_error : public _grammar {
public:
    _grammar_error(const _location& location, const QString& message);
    QString dump(bool macros) const override;

    Exception exception;
};

// ---- rules and function calls -----------------------------------------------------------

using Argument = std::pair<QString, Node>;  // name (empty when positional), value

class _grammar_function : public _grammar {
public:
    _grammar_function(const _location& location, const Node& name,
                      const QList<Argument>& arguments = {});
    bool same(const _grammar& other) const override;
    bool spaced() const override;
    QString dump(bool macros) const override;

    Node name;  // the identifier of the function
    QList<Argument> arguments;
};

class _grammar_property : public _grammar {
public:
    _grammar_property(const _location& location, const Node& name, const NodeList& values = {});
    bool same(const _grammar& other) const override;
    QString dump(bool macros) const override;

    Node name;  // an identifier or a variable
    NodeList values;
};

class _grammar_rule : public _grammar {
public:
    _grammar_rule(const _location& location, const NodeList& selectors = {},
                  const NodeList& properties = {});
    bool same(const _grammar& other) const override;
    QString dump(bool macros) const override;

    NodeList selectors;
    NodeList properties;  // _grammar_property nodes
};

// ---- statements -------------------------------------------------------------------------

class _grammar_dummy_inc : public _grammar {
public:
    _grammar_dummy_inc(const _location& location, const Node& name);
    bool same(const _grammar& other) const override;
    QString dump(bool macros) const override;

    Node name;  // the _grammar_lit naming the included sheet
};

// "## @NAME = expression"
class _grammar_def : public _grammar {
public:
    _grammar_def(const _location& location, const Node& variable, const NodeList& expression);
    bool same(const _grammar& other) const override;
    QString dump(bool macros) const override;

    Node variable;  // the _grammar_var defined
    NodeList expression;
};

// A complete if/elif/else/endif: one condition per "if"/"elif", one branch per condition
// and one more branch when there is an "else".
class _grammar_if : public _grammar {
public:
    _grammar_if(const _location& location, const NodeList& condition);
    bool same(const _grammar& other) const override;
    QString dump(bool macros) const override;

    QList<NodeList> conditions;
    QList<NodeList> branches;
};

class _grammar_dummy_elif : public _grammar {
public:
    _grammar_dummy_elif(const _location& location, const NodeList& condition);
    bool same(const _grammar& other) const override;
    QString dump(bool macros) const override;

    NodeList condition;
};

class _grammar_dummy_else : public _grammar {
public:
    explicit _grammar_dummy_else(const _location& location);
    QString dump(bool macros) const override;
};

class _grammar_dummy_endif : public _grammar {
public:
    explicit _grammar_dummy_endif(const _location& location);
    QString dump(bool macros) const override;
};

// A complete case/when/otherwise/endcase.
class _grammar_select : public _grammar {
public:
    _grammar_select(const _location& location, const NodeList& selector);
    bool same(const _grammar& other) const override;  // cases are not compared
    QString dump(bool macros) const override;

    NodeList selector;
    QHash<Node, int> cases;  // each "when" value to the index of its branch
    QList<NodeList> branches;
    NodeList otherwise;
};

class _grammar_dummy_when : public _grammar {
public:
    _grammar_dummy_when(const _location& location, const QSet<Node>& values);
    QString dump(bool macros) const override;

    QSet<Node> values;
};

class _grammar_dummy_otherwise : public _grammar {
public:
    explicit _grammar_dummy_otherwise(const _location& location);
    QString dump(bool macros) const override;
};

class _grammar_dummy_endselect : public _grammar {
public:
    explicit _grammar_dummy_endselect(const _location& location);
    QString dump(bool macros) const override;
};

// "## print a, b": comma-separated operand groups.
class _grammar_print : public _grammar {
public:
    _grammar_print(const _location& location, const QList<NodeList>& groups);
    bool same(const _grammar& other) const override;
    QString dump(bool macros) const override;
    virtual QString keyword() const;

    QList<NodeList> groups;

protected:
    _grammar_print(const _location& location, _grammar_id id, const QList<NodeList>& groups);
};

class _grammar_dump : public _grammar_print {
public:
    _grammar_dump(const _location& location, const QList<NodeList>& groups);
    QString keyword() const override;
};

// "## error 'text'"
class _grammar_assert : public _grammar_print {
public:
    _grammar_assert(const _location& location, const QList<NodeList>& groups);
    QString keyword() const override;
};

// "## style NAME", "## palette NAME", "## merge [NAME]"
class _grammar_style : public _grammar {
public:
    _grammar_style(const _location& location, const QString& name);
    bool same(const _grammar& other) const override;
    QString dump(bool macros) const override;

    QString name;
};

class _grammar_pal : public _grammar {
public:
    _grammar_pal(const _location& location, const QString& name);
    bool same(const _grammar& other) const override;
    QString dump(bool macros) const override;

    QString name;
};

class _grammar_merge : public _grammar {
public:
    _grammar_merge(const _location& location, const QString& name);  // name may be empty
    bool same(const _grammar& other) const override;
    QString dump(bool macros) const override;

    QString name;
};

}  // namespace NQUQss
