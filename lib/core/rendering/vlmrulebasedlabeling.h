#ifndef VLMRULEBASEDLABELING_H
#define VLMRULEBASEDLABELING_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmabstractvectorlayerlabeling.h"

#include <QList>

#include <memory>

class VlmExpression;
class VlmLabelFeature;
class VlmRenderContext;

/**
 * Labeling by a tree of rules: each rule may carry its own label settings, scale range,
 * filter expression and else flag; child rules refine their parent.
 */
class VELM_CORE_EXPORT VlmRuleBasedLabeling : public VlmAbstractVectorLayerLabeling
{
  public:
    //! One rule of the tree; it owns its settings and its children.
    class VELM_CORE_EXPORT Rule : public VlmDeletionNotice
    {
      public:
        enum RegisterResult
        {
          Filtered = 0,
          Inactive,
          Registered,
        };

        //! A rule; it takes ownership of \a settings, which may be null.
        Rule( VlmPalLayerSettings *settings, double maximumScale = 0, double minimumScale = 0, const QString &filterExp = QString(), const QString &description = QString(), bool elseRule = false );
        ~Rule();
        Rule( const Rule & ) = delete;
        Rule &operator=( const Rule & ) = delete;

        VlmPalLayerSettings *settings() const { return mSettings; }
        bool dependsOnScale() const
        {
          auto zero = []( double v ) { return v > -8.881784197001252e-16 && v <= 8.881784197001252e-16; };
          return !( zero( mMinimumScale ) && zero( mMaximumScale ) );
        }
        double maximumScale() const { return mMaximumScale; }
        double minimumScale() const { return mMinimumScale; }
        QString filterExpression() const { return mFilterExp; }
        QString description() const { return mDescription; }
        bool active() const { return mIsActive; }
        bool isElse() const { return mElseRule; }
        QString ruleKey() const { return mRuleKey; }

        //! Sets the settings (taking ownership; null clears them) and deletes the old ones.
        void setSettings( VlmPalLayerSettings *settings );
        void setMaximumScale( double scale ) { mMaximumScale = scale; }
        void setMinimumScale( double scale ) { mMinimumScale = scale; }
        void setFilterExpression( const QString &filterExp )
        {
          mFilterExp = filterExp;
          initFilter();
        }
        void setDescription( const QString &description ) { mDescription = description; }
        void setActive( bool state ) { mIsActive = state; }
        void setIsElse( bool iselse ) { mElseRule = iselse; }
        void setRuleKey( const QString &key ) { mRuleKey = key; }

        const QList<Rule *> &children() const { return mChildren; }
        QList<Rule *> descendants() const;
        Rule *parent() const { return mParent; }
        //! Adds \a rule as the last child (taking ownership).
        void appendChild( Rule *rule );
        //! Inserts \a rule as child \a i (taking ownership); false (rule not taken) for an index out of range.
        bool insertChild( int i, Rule *rule );
        //! Removes and deletes child \a i; false for an index out of range.
        bool removeChildAt( int i );
        const Rule *findRuleByKey( const QString &key ) const;
        Rule *findRuleByKey( const QString &key );
        //! A copy of this rule with its children (the keys are kept).
        Rule *clone() const;
        static Rule *create( const QDomElement &ruleElem, const VlmReadWriteContext &context );
        QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) const;
        bool requiresAdvancedEffects() const;
        //! Builds the filter expression from filterExpression().
        void initFilter();

        //! Whether the scale is within the rule's range.
        bool isScaleOK( double scale ) const;
        //! Whether the feature of the context's expression context passes the filter.
        bool isFilterOK( VlmRenderContext &context ) const;

      private:
        Rule *mParent = nullptr;
        VlmPalLayerSettings *mSettings = nullptr;
        double mMaximumScale = 0;
        double mMinimumScale = 0;
        QString mFilterExp;
        QString mDescription;
        bool mElseRule = false;
        QList<Rule *> mChildren;
        bool mIsActive = true;
        QString mRuleKey;
        std::unique_ptr<VlmExpression> mFilter;
    };

    //! Labeling by the tree of \a root (taking ownership).
    explicit VlmRuleBasedLabeling( Rule *root );
    ~VlmRuleBasedLabeling() override;

    Rule *rootRule() { return mRootRule; }
    const Rule *rootRule() const { return mRootRule; }

    QString type() const override;
    VlmRuleBasedLabeling *clone() const override;
    VlmVectorLayerLabelProvider *provider( VlmVectorLayer *layer ) const override;
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    QStringList subProviders() const override;
    VlmPalLayerSettings settings( const QString &providerId = QString() ) const override;
    void setSettings( VlmPalLayerSettings *settings, const QString &providerId = QString() ) override;
    bool requiresAdvancedEffects() const override;
    void toSld( QDomNode &parent, const QMap<QString, QString> &props ) const override;

    static VlmRuleBasedLabeling *create( const QDomElement &element, const VlmReadWriteContext &context );

  private:
    Rule *mRootRule = nullptr;
};

#endif // VLMRULEBASEDLABELING_H
