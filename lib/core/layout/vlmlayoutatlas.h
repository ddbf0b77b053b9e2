#ifndef VLMLAYOUTATLAS_H
#define VLMLAYOUTATLAS_H

#include "velm_core.h"
#include "vlmabstractlayoutiterator.h"
#include "vlmfeature.h"
#include "vlmlayoutserializableobject.h"

#include <QObject>
#include <QPointer>
#include <QVector>

#include "vlmlayout.h"

class VlmVectorLayer;

/**
 * The atlas of a print layout: it iterates over the features of an associated vector layer
 * (the coverage layer), filtered and sorted by expressions, and renders the layout once per
 * feature. It implements the layout iterator interface, so the layout exporter exports a
 * whole atlas in one call. Use the atlas of a print layout (VlmPrintLayout::atlas()) rather
 * than creating a new one.
 */
class VELM_CORE_EXPORT VlmLayoutAtlas : public QObject, public VlmAbstractLayoutIterator, public VlmLayoutSerializableObject
{
    Q_OBJECT

  public:
    //! A new atlas of \a layout (which may be null); the layout becomes its parent.
    explicit VlmLayoutAtlas( VlmLayout *layout );

    QString stringType() const override { return QStringLiteral( "LayoutAtlas" ); }
    VlmLayout *layout() override { return mLayout; }
    //! The atlas's layout.
    const VlmLayout *layout() const { return mLayout; }
    bool writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readXml( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

    bool enabled() const { return mEnabled; }
    //! Enables or disables atlas generation; emits toggled() and changed().
    void setEnabled( bool enabled );

    bool hideCoverage() const { return mHideCoverage; }
    //! Sets whether the coverage layer is hidden in map items; emits changed().
    void setHideCoverage( bool hide );

    QString filenameExpression() const { return mFilenameExpressionString; }
    /**
     * Sets the expression that names output files. An expression that does not parse is not
     * set: the result is false and \a errorString holds the parser's error.
     */
    bool setFilenameExpression( const QString &expression, QString &errorString );

    //! The file name computed for the current feature.
    QString currentFilename() const;

    VlmVectorLayer *coverageLayer() const { return mCoverageLayer.data(); }
    //! Sets the coverage layer (not owned); emits coverageLayerChanged() and changed().
    void setCoverageLayer( VlmVectorLayer *layer );

    QString pageNameExpression() const { return mPageNameExpression; }
    void setPageNameExpression( const QString &expression ) { mPageNameExpression = expression; }

    //! The name of page \a page (counted from 0).
    QString nameForPage( int page ) const;

    bool sortFeatures() const { return mSortFeatures; }
    void setSortFeatures( bool enabled ) { mSortFeatures = enabled; }
    bool sortAscending() const { return mSortAscending; }
    void setSortAscending( bool ascending ) { mSortAscending = ascending; }
    QString sortExpression() const { return mSortExpression; }
    void setSortExpression( const QString &expression ) { mSortExpression = expression; }

    bool filterFeatures() const { return mFilterFeatures; }
    void setFilterFeatures( bool filtered ) { mFilterFeatures = filtered; }
    QString filterExpression() const { return mFilterExpression; }
    //! Sets the filter expression; false with the parser's error when it does not parse.
    bool setFilterExpression( const QString &expression, QString &errorString );

    /**
     * Queries the coverage layer again, applies the filter and the sort and returns the number
     * of matching features; emits numberFeaturesChanged().
     */
    int updateFeatures();
    //! Why the coverage layer's features could not all be read by the last query, feature change or listing of file names; empty when they could.
    QString readError() const { return mReadError; }

    bool beginRender() override;
    bool endRender() override;
    int count() override { return mFeatureIds.size(); }
    //! The number of atlas features.
    int count() const { return mFeatureIds.size(); }
    QString filePath( const QString &baseFilePath, const QString &extension ) override;

    /**
     * The path filePath() gives each feature, in the order of the export, worked out without
     * moving to the features (the current feature and the layout stay as they are): empty where
     * the feature's name is refused. Valid once beginRender() has found the features. Library
     * code: an export checks the names of all its files with it before it writes any.
     */
    QStringList featureFilePaths( const QString &baseFilePath, const QString &extension );

    //! The current feature number, 0 for the first feature.
    int currentFeatureNumber() const { return mCurrentFeatureNo; }

    //! The name of the current page.
    QString currentPageName() const { return mPageName; }

    //! The current feature.
    VlmFeature currentFeature() const { return mFeature; }

    bool next() override;
    bool previous();
    bool last();
    bool first();
    //! Moves to feature number \a feature (from 0).
    bool seekTo( int feature );
    //! Moves to \a feature, by its id.
    bool seekTo( const VlmFeature &feature );

    //! Fetches the current feature's attributes again from the layer.
    void refreshCurrentFeature();

  signals:
    void changed();
    void toggled( bool );
    void coverageLayerChanged( VlmVectorLayer *layer );
    void messagePushed( const QString &message );
    void numberFeaturesChanged( int numFeatures );
    void featureChanged( const VlmFeature &feature );
    void renderBegun();
    void renderEnded();

  private:
    bool prepareForFeature( int featureNumber );
    VlmExpressionContext createExpressionContext() const;
    QString evaluateFilename();
    //! The path of the file named \a name (no extension) in the folder \a baseFilePath; empty when it would leave it.
    static QString pathInFolder( const QString &name, const QString &baseFilePath, const QString &extension );

    struct AtlasFeature
    {
      VlmFeatureId id;
      QString pageName;
    };

    QPointer<VlmLayout> mLayout;
    bool mEnabled = false;
    bool mHideCoverage = false;
    QString mFilenameExpressionString;
    QPointer<VlmVectorLayer> mCoverageLayer;
    // the coverage layer as read (id, name) while the project could not load it
    QString mUnloadedCoverageLayerId;
    QString mUnloadedCoverageLayerName;
    bool mSortFeatures = false;
    bool mSortAscending = true;
    QString mSortExpression;
    QString mPageNameExpression;
    bool mFilterFeatures = false;
    QString mFilterExpression;
    int mCurrentFeatureNo = -1;
    QString mReadError;

    QVector<VlmFeatureId> mFeatureIds;
    QStringList mPageNames;
    VlmFeature mFeature;
    QString mPageName;
    QString mCurrentFilename;
};

#endif // VLMLAYOUTATLAS_H
