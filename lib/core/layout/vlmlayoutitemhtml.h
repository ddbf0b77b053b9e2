#ifndef VLMLAYOUTITEMHTML_H
#define VLMLAYOUTITEMHTML_H

#include "velm_core.h"
#include "vlmlayoutmultiframe.h"

#include <QUrl>
#include <memory>

class QTextDocument;
class VlmExpressionContext;

/**
 * A layout multiframe subclass for HTML content, laid out and drawn by QTextDocument: no
 * script runs and nothing remote is fetched (content, images and style sheets come from
 * local files or the item itself).
 */
class VELM_CORE_EXPORT VlmLayoutItemHtml : public VlmLayoutMultiFrame
{
    Q_OBJECT

  public:
    //! Where the HTML comes from.
    enum ContentMode
    {
      Url = 0,
      ManualHtml,
    };

    //! Constructor for VlmLayoutItemHtml, with the specified parent \a layout.
    explicit VlmLayoutItemHtml( VlmLayout *layout );
    ~VlmLayoutItemHtml() override;

    //! A new HTML item for \a layout; the caller owns it.
    static VlmLayoutItemHtml *create( VlmLayout *layout );

    int type() const override;
    QIcon icon() const override;

    //! Sets the URL of the content (Url mode); a local file is read at once, a remote URL is not fetched.
    void setUrl( const QUrl &url );
    QUrl url() const { return mUrl; }

    //! Sets the HTML text of ManualHtml mode; loadHtml() shows it.
    void setHtml( const QString &html );
    QString html() const { return mHtml; }

    bool evaluateExpressions() const { return mEvaluateExpressions; }
    void setEvaluateExpressions( bool evaluateExpressions );

    bool useSmartBreaks() const { return mUseSmartBreaks; }
    void setUseSmartBreaks( bool useSmartBreaks );

    //! Sets the largest empty space allowed at the bottom of a frame by a smart break (layout units).
    void setMaxBreakDistance( double distance );
    double maxBreakDistance() const { return mMaxBreakDistance; }

    //! Sets the user style sheet (CSS that overrides the HTML's styles); loadHtml() applies it.
    void setUserStylesheet( const QString &stylesheet );
    QString userStylesheet() const { return mUserStylesheet; }
    void setUserStylesheetEnabled( bool enabled );
    bool userStylesheetEnabled() const { return mEnableUserStylesheet; }

    QString displayName() const override;
    QSizeF totalSize() const override;
    void render( VlmLayoutItemRenderContext &context, const QRectF &renderExtent, int frameIndex ) override;
    double findNearbyPageBreak( double yPos ) override;

    ContentMode contentMode() const { return mContentMode; }
    void setContentMode( ContentMode mode ) { mContentMode = mode; }

    //! Reloads the content (from the URL in Url mode) and redraws the frames.
    void loadHtml( bool useCache = false, const VlmExpressionContext *context = nullptr );

  public slots:
    void recalculateFrameSizes() override;
    void refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property = VlmLayoutObject::AllProperties ) override;

  protected:
    bool writePropertiesToElement( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &itemElem, const QDomDocument &doc, const VlmReadWriteContext &context ) override;

  private:
    //! Lays the document out at the width of the first frame.
    void layoutDocument() const;
    double documentUnitsPerLayoutUnit() const;
    QString fetchLocal( const QUrl &url ) const;

    ContentMode mContentMode = Url;
    QUrl mUrl;
    QString mHtml;
    QString mFetchedHtml;
    bool mEvaluateExpressions = true;
    bool mUseSmartBreaks = true;
    double mMaxBreakDistance = 10;
    QString mUserStylesheet;
    bool mEnableUserStylesheet = false;

    std::unique_ptr<QTextDocument> mDocument;
    mutable double mLaidOutWidth = -1;
};

#endif // VLMLAYOUTITEMHTML_H
