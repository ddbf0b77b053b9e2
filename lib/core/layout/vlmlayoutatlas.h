#ifndef VLMLAYOUTATLAS_H
#define VLMLAYOUTATLAS_H

#include "velm_core.h"
#include "vlmfeature.h"
#include "vlmlayoutserializableobject.h"

#include <QObject>
#include <QPointer>

#include "vlmlayout.h"

/**
 * The atlas of a print layout: it iterates over the features of a coverage layer and
 * renders one page per feature.
 */
class VELM_CORE_EXPORT VlmLayoutAtlas : public QObject, public VlmLayoutSerializableObject
{
    Q_OBJECT

  public:
    //! The atlas of \a layout (which may be null).
    explicit VlmLayoutAtlas( VlmLayout *layout );

    QString stringType() const override { return QStringLiteral( "LayoutAtlas" ); }
    VlmLayout *layout() override { return mLayout; }
    bool writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readXml( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

    bool enabled() const { return mEnabled; }
    void setEnabled( bool enabled ) { mEnabled = enabled; }

    //! The number of features that the atlas iterates over.
    int count() const { return mCount; }

    //! The index of the current feature, 0 being the first.
    int currentFeatureNumber() const { return mCurrentFeatureNo; }

    //! The name of the current page.
    QString currentPageName() const { return mPageName; }

    //! The current feature.
    VlmFeature currentFeature() const { return mFeature; }

  private:
    QPointer<VlmLayout> mLayout;
    bool mEnabled = false;
    int mCount = 0;
    int mCurrentFeatureNo = 0;
    QString mPageName;
    VlmFeature mFeature;
};

#endif // VLMLAYOUTATLAS_H
