#ifndef VLMEXPRESSION_H
#define VLMEXPRESSION_H

#include "velm_core.h"
#include "vlmunittypes.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class VlmDistanceArea;
class VlmExpressionContext;
class VlmExpressionFunction;
class VlmExpressionNode;
class VlmFeature;
class VlmExpressionPrivate;
class VlmFields;

/**
 * An expression: a text in the SQL-like expression language, parsed at construction into
 * a tree of nodes and evaluated against an expression context. Copies share the parsed
 * data; prepare() makes a private copy before changing it.
 *
 * The class also carries the process-wide registry of the functions that expressions call.
 */
class VELM_CORE_EXPORT VlmExpression
{
  public:
    //! Spatial operators.
    enum SpatialOperator
    {
      soBbox,
      soIntersects,
      soContains,
      soCrosses,
      soEquals,
      soDisjoint,
      soOverlaps,
      soTouches,
      soWithin
    };

    //! One parse error and where it lies in the text (lines and columns count from 1).
    struct VELM_CORE_EXPORT ParserError
    {
      enum ParserErrorType
      {
        Unknown = 0,
        FunctionUnknown = 1,
        FunctionWrongArgs = 2,
        FunctionInvalidParams = 3,
        FunctionNamedArgsError = 4
      };

      ParserErrorType errorType = ParserErrorType::Unknown;
      QString errorMsg;
      int firstLine = 0;
      int firstColumn = 0;
      int lastLine = 0;
      int lastColumn = 0;
    };

    //! Parses \a expr at once.
    VlmExpression( const QString &expr );
    VlmExpression( const VlmExpression &other );
    VlmExpression &operator=( const VlmExpression &other );
    VlmExpression();
    ~VlmExpression();

    //! The same text, or the same tree when built without text.
    bool operator==( const VlmExpression &other ) const;
    bool operator!=( const VlmExpression &other ) const { return !( *this == other ); }

    operator QVariant() const { return QVariant::fromValue( *this ); }

    // ---- the parsed expression
    bool isValid() const;
    bool hasParserError() const;
    QString parserErrorString() const;
    QList<VlmExpression::ParserError> parserErrors() const;
    //! The root of the parsed tree; null when parsing failed.
    const VlmExpressionNode *rootNode() const;

    //! The text given at construction or by setExpression(), else the text rebuilt from the tree.
    QString expression() const;
    //! Sets a new text; the whole internal structure is reset.
    void setExpression( const QString &expression );
    //! The text rebuilt from the syntax tree.
    QString dump() const;

    bool isField() const;
    bool needsGeometry() const;
    QSet<QString> referencedColumns() const;
    QSet<QString> referencedVariables() const;
    QSet<QString> referencedFunctions() const;
    QSet<int> referencedAttributeIndexes( const VlmFields &fields ) const;

    // ---- evaluation
    //! Readies the expression for repeated evaluation in \a context (column indexes, static values).
    bool prepare( const VlmExpressionContext *context );
    //! Evaluates without a context.
    QVariant evaluate();
    //! Evaluates in \a context (which may be null).
    QVariant evaluate( const VlmExpressionContext *context );
    /**
     * Evaluates in \a context as if \a feature were set on a new top scope of it, without
     * copying the feature into the context: the fields are read where \a feature holds them.
     * Meant for loops over stored features (filters in iterators, aggregates).
     */
    QVariant evaluate( const VlmExpressionContext *context, const VlmFeature &feature );
    bool hasEvalError() const { return !mEvalErrorString.isEmpty(); }
    QString evalErrorString() const;
    void setEvalErrorString( const QString &str );

    //! The calculator of $length, $area and $perimeter; null for planar calculation.
    VlmDistanceArea *geomCalculator();
    //! Sets that calculator (copied; the caller keeps its own object). Null resets to planar.
    void setGeomCalculator( const VlmDistanceArea *calc );
    VlmUnitTypes::AreaUnit areaUnits() const;
    void setAreaUnits( VlmUnitTypes::AreaUnit unit );
    VlmUnitTypes::DistanceUnit distanceUnits() const;
    void setDistanceUnits( VlmUnitTypes::DistanceUnit unit );

    // ---- the function registry
    static const QList<VlmExpressionFunction *> &Functions();
    static const QStringList &BuiltinFunctions();
    static int functionCount();
    //! Position of the named function (or alias, any case) in Functions(); -1 when unknown.
    static int functionIndex( const QString &name );
    static bool isFunctionName( const QString &name );
    /**
     * Registers \a function; false when its name is already taken. With \a transferOwnership
     * the registry deletes it once it is unregistered (or cleaned) and no call of it is under
     * way; without, its owner keeps it until the released listener tells it is free.
     * Also false, and told in the message log, while calls of an earlier registration of the
     * same object are still under way and either registration transfers ownership.
     */
    static bool registerFunction( VlmExpressionFunction *function, bool transferOwnership = false );
    /**
     * Removes a registered (not built-in) function by name, at once and without waiting for
     * anything: calls under way (on any thread, the caller's own included) go on with the
     * function, later ones find no function. The function is let go by the last of those calls.
     */
    static bool unregisterFunction( const QString &name );
    //! Removes and lets go every registered function whose ownership was transferred, as unregisterFunction() does.
    static void cleanRegisteredFunctions();

    //! Told of a function registered without a transfer of ownership that its owner may now delete.
    using FunctionReleasedListener = void ( * )( VlmExpressionFunction *function );
    /**
     * Sets the listener told, once for each registration without a transfer of ownership, when
     * the function is no longer registered and no call of it is under way: on the thread that
     * ended the last call, or that unregistered it, with no lock of the registry held.
     */
    static void setFunctionReleasedListener( FunctionReleasedListener listener );
    //! The function at \a index of Functions(), or null; safe against concurrent registration.
    static VlmExpressionFunction *functionAt( int index );

    // ---- help and formatting
    static QString group( const QString &group );
    static QString helpText( QString name );
    static QString variableHelpText( const QString &variableName );
    static QString formatVariableHelp( const QString &description, bool showValue = true, const QVariant &value = QVariant() );
    static QString formatPreviewString( const QVariant &value, bool htmlOutput = true );

    // ---- quoting
    static QString quotedColumnRef( QString name );
    static QString quotedString( QString text );
    static QString quotedValue( const QVariant &value );
    static QString quotedValue( const QVariant &value, QVariant::Type type );
    static QString createFieldEqualityExpression( const QString &fieldName, const QVariant &value );

    // ---- one-off helpers
    static bool checkExpression( const QString &text, const VlmExpressionContext *context, QString &errorMessage );
    static double evaluateToDouble( const QString &text, double fallbackValue );
    static QString replaceExpressionText( const QString &action, const VlmExpressionContext *context, const VlmDistanceArea *distanceArea = nullptr );
    static QSet<QString> referencedVariables( const QString &text );

  private:
    void detach();

    QExplicitlySharedDataPointer<VlmExpressionPrivate> d;
    // Per object, not shared: copies evaluated on different threads keep their own errors.
    QString mEvalErrorString;
};

Q_DECLARE_METATYPE( VlmExpression )

#endif // VLMEXPRESSION_H
