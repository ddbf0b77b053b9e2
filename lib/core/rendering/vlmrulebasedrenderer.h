#ifndef VLMRULEBASEDRENDERER_H
#define VLMRULEBASEDRENDERER_H

#include "vlmdeletionnotice.h"

#include "vlmfeaturerenderer.h"
#include "vlmfeature.h"
#include "vlmrendercontext.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <memory>

class VlmCategorizedSymbolRenderer;
class VlmExpression;
class VlmGraduatedSymbolRenderer;

/**
 * A renderer that goes through a tree of rules and draws each feature with the symbols of the
 * rules that match it (a filter and a scale range). Features are queued while the layer is
 * drawn and painted in stopRender(), level by level when symbol levels are used.
 */
class VELM_CORE_EXPORT VlmRuleBasedRenderer : public VlmFeatureRenderer
{
  public:
    //! Bits of FeatureToRender::flags.
    enum FeatureFlags
    {
      FeatIsSelected = 1,
      FeatDrawMarkers = 2
    };

    //! A feature with its flags, as queued for drawing.
    struct VELM_CORE_EXPORT FeatureToRender
    {
      FeatureToRender( const VlmFeature &_f, int _flags ) : feat( _f ), flags( _flags ) {}
      VlmFeature feat;
      int flags; // selected and/or draw markers
    };

    //! Feature to render: a feature and the symbol that draws it; owns neither.
    struct VELM_CORE_EXPORT RenderJob
    {
      RenderJob( FeatureToRender &_ftr, VlmSymbol *_s ) : ftr( &_ftr ), symbol( _s ) {}
      RenderJob( const RenderJob &other ) = default;
      RenderJob &operator=( const RenderJob &other ) = default;
      FeatureToRender *ftr = nullptr;
      VlmSymbol *symbol = nullptr;
    };

    //! The jobs of one symbol-layer pass; the level owns its jobs.
    struct VELM_CORE_EXPORT RenderLevel
    {
      explicit RenderLevel( int z ) : zIndex( z ) {}
      RenderLevel( const RenderLevel &other ) : zIndex( other.zIndex )
      {
        for ( RenderJob *job : other.jobs )
          jobs << ( job ? new RenderJob( *job ) : nullptr );
      }
      RenderLevel &operator=( const RenderLevel &other )
      {
        if ( this != &other )
        {
          RenderLevel copy( other );
          std::swap( zIndex, copy.zIndex );
          std::swap( jobs, copy.jobs );
        }
        return *this;
      }
      ~RenderLevel() { qDeleteAll( jobs ); }
      int zIndex;
      QList<RenderJob *> jobs;
    };

    typedef QList<RenderLevel> RenderQueue;

    class Rule;
    typedef QList<Rule *> RuleList;

    /**
     * One rule of the tree: an optional symbol, a filter expression (empty matches every
     * feature), a scale range (0 for no bound on a side), a label, a description, an else flag,
     * an active flag, a unique key and its children, which it owns.
     */
    class VELM_CORE_EXPORT Rule : public VlmDeletionNotice
    {
      public:
        enum RenderResult
        {
          Filtered = 0,
          Inactive,
          Rendered
        };

        //! Constructor takes ownership of the symbol.
        Rule( VlmSymbol *symbol, int maximumScale = 0, int minimumScale = 0, const QString &filterExp = QString(),
              const QString &label = QString(), const QString &description = QString(), bool elseRule = false );
        // Virtual, so that a rule deleted by the library also detaches its Python object.
        virtual ~Rule();

        QString dump( int indent = 0 ) const;
        QSet<QString> usedAttributes( const VlmRenderContext &context ) const;
        bool needsGeometry() const;
        VlmSymbolList symbols( const VlmRenderContext &context = VlmRenderContext() ) const;
        VlmLegendSymbolList legendSymbolItems( int currentLevel = -1 ) const;
        bool isFilterOK( const VlmFeature &f, VlmRenderContext *context = nullptr ) const;
        //! If set to 0, it will always return true.
        bool isScaleOK( double scale ) const;

        VlmSymbol *symbol() { return mSymbol.get(); }
        QString label() const { return mLabel; }
        bool dependsOnScale() const { return mMaximumScale != 0 || mMinimumScale != 0; }
        double maximumScale() const { return mMaximumScale; }
        double minimumScale() const { return mMinimumScale; }
        VlmExpression *filter() const { return mFilter.get(); }
        QString filterExpression() const { return mFilterExp; }
        QString description() const { return mDescription; }
        bool active() const { return mIsActive; }
        QString ruleKey() const { return mRuleKey; }
        //! Should be used just internally by rule-based renderer.
        void setRuleKey( const QString &key ) { mRuleKey = key; }
        //! Sets a new symbol (or NULL). Deletes old symbol.
        void setSymbol( VlmSymbol *sym );
        void setLabel( const QString &label ) { mLabel = label; }
        void setMinimumScale( double scale ) { mMinimumScale = scale; }
        void setMaximumScale( double scale ) { mMaximumScale = scale; }
        void setFilterExpression( const QString &filterExp );
        void setDescription( const QString &description ) { mDescription = description; }
        void setActive( bool state ) { mIsActive = state; }

        //! clone this rule, return new instance
        Rule *clone() const;

        void toSld( QDomDocument &doc, QDomElement &element, QMap<QString, QString> props ) const;
        static Rule *createFromSld( QDomElement &element, VlmWkbTypes::GeometryType geomType );
        QDomElement save( QDomDocument &doc, QMap<QString, VlmSymbol *> &symbolMap ) const;

        //! prepare the rule for rendering and its children (build active children array)
        bool startRender( VlmRenderContext &context, const VlmFields &fields, QString &filter );
        //! The symbol-layer passes (rendering passes) of the symbols of the tree.
        QSet<int> collectZLevels();
        //! Maps the passes of the symbols to the indexes of the render levels.
        void setNormZLevels( const QMap<int, int> &zLevelsToNormLevels );
        //! Adds the jobs of the feature to the render queue.
        Rule::RenderResult renderFeature( FeatureToRender &featToRender, VlmRenderContext &context, RenderQueue &renderQueue );
        bool willRenderFeature( const VlmFeature &feature, VlmRenderContext *context = nullptr );
        VlmSymbolList symbolsForFeature( const VlmFeature &feature, VlmRenderContext *context = nullptr );
        QSet<QString> legendKeysForFeature( const VlmFeature &feature, VlmRenderContext *context = nullptr );
        RuleList rulesForFeature( const VlmFeature &feature, VlmRenderContext *context = nullptr, bool onlyActive = true );
        void stopRender( VlmRenderContext &context );

        //! A new rule tree read from XML; the symbols of symbolMap are copied, not taken.
        static Rule *create( QDomElement &ruleElem, QMap<QString, VlmSymbol *> &symbolMap );

        const RuleList &children() const { return mChildren; }
        RuleList descendants() const;
        Rule *parent() { return mParent; }
        //! add child rule, take ownership, sets this as parent
        void appendChild( Rule *rule );
        //! add child rule, take ownership, sets this as parent
        void insertChild( int i, Rule *rule );
        //! delete child rule
        void removeChild( Rule *rule );
        //! delete child rule
        void removeChildAt( int i );
        //! take child rule out, set parent as null
        Rule *takeChild( Rule *rule );
        //! take child rule out, set parent as null
        Rule *takeChildAt( int i );
        Rule *findRuleByKey( const QString &key );
        void setIsElse( bool iselse );
        bool isElse() const { return mElseRule; }

        //! Compiles the filter text.
        void initFilter();

      private:
        void updateElseRules();
        //! Tells \a filter's evaluation error in the message log, once for each draw of the renderer.
        void reportFilterError( const VlmExpression &filter, const VlmRenderContext *context ) const;

        Rule *mParent = nullptr;
        std::unique_ptr<VlmSymbol> mSymbol;
        double mMaximumScale = 0;
        double mMinimumScale = 0;
        QString mFilterExp, mLabel, mDescription;
        bool mElseRule = false;
        RuleList mChildren;
        RuleList mElseRules;
        bool mIsActive = true;
        QString mRuleKey;
        std::unique_ptr<VlmExpression> mFilter;
        // during rendering
        QSet<int> mSymbolNormZLevels;
        RuleList mActiveChildren;
        bool mPrepared = false;
        bool mRendering = false;
        // on the root rule: whether a filter's evaluation error was told during this draw
        mutable bool mFilterErrorReported = false;

        Rule( const Rule &rh ) = delete;
        Rule &operator=( const Rule &rh ) = delete;
    };

    //! Constructs the renderer from given tree of rules (takes ownership)
    VlmRuleBasedRenderer( VlmRuleBasedRenderer::Rule *root );
    //! Constructor for convenience. Creates a root rule and adds a default rule with symbol (takes ownership)
    VlmRuleBasedRenderer( VlmSymbol *defaultSymbol );
    ~VlmRuleBasedRenderer() override;

    //! Creates a new rule-based renderer instance from XML
    static VlmFeatureRenderer *create( QDomElement &element, const VlmReadWriteContext &context );

    //! Should not be used individually: there could be more symbols for a feature
    VlmSymbol *symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    bool renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    void startRender( VlmRenderContext &context, const VlmFields &fields ) override;
    void stopRender( VlmRenderContext &context ) override;
    QString filter( const VlmFields &fields = VlmFields() ) override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    bool filterNeedsGeometry() const override;
    VlmRuleBasedRenderer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props = QMap<QString, QString>() ) const override;
    static VlmFeatureRenderer *createFromSld( QDomElement &element, VlmWkbTypes::GeometryType geomType );
    VlmSymbolList symbols( VlmRenderContext &context ) const override;
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) override;
    bool legendSymbolItemsCheckable() const override { return true; }
    bool legendSymbolItemChecked( const QString &key ) override;
    void checkLegendSymbolItem( const QString &key, bool state = true ) override;
    void setLegendSymbolItem( const QString &key, VlmSymbol *symbol ) override;
    VlmLegendSymbolList legendSymbolItems() const override;
    QString dump() const override;
    bool willRenderFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbolList symbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbolList originalSymbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    QSet<QString> legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmFeatureRenderer::Capabilities capabilities() override { return MoreSymbolsPerFeature | Filter | ScaleDependent; }

    Rule *rootRule() { return mRootRule; }

    //! take a rule and create a list of new rules based on the categories from categorized symbol renderer
    static void refineRuleCategories( Rule *initialRule, VlmCategorizedSymbolRenderer *r );
    //! take a rule and create a list of new rules based on the ranges from graduated symbol renderer
    static void refineRuleRanges( Rule *initialRule, VlmGraduatedSymbolRenderer *r );
    //! take a rule and create a list of new rules with intervals of scales given by the passed scale denominators
    static void refineRuleScales( Rule *initialRule, QList<int> scales );

    //! a new renderer if the conversion was possible, otherwise 0
    static VlmRuleBasedRenderer *convertFromRenderer( const VlmFeatureRenderer *renderer );
    //! helper function to convert the size scale and rotation fields present in some other renderers to data defined symbology
    static void convertToDataDefinedSymbology( VlmSymbol *symbol, const QString &sizeScaleField, const QString &rotationField = QString() );

  protected:
    Rule *mRootRule = nullptr;
    RenderQueue mRenderQueue;
    QList<FeatureToRender *> mCurrentFeatures;
    QString mFilter;
};

#endif // VLMRULEBASEDRENDERER_H
