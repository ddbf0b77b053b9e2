#ifndef VLMCPTCITYCOLORRAMPITEM_H
#define VLMCPTCITYCOLORRAMPITEM_H

#include "vlmcptcitycolorramp.h"
#include "vlmcptcitydataitem.h"

#include <QList>

/**
 * An item of a cpt-city archive that stands for one colour ramp (a scheme with its variants):
 * a leaf of the archive tree that hands out copies of its ramp and previews of it as icons.
 */
class VELM_CORE_EXPORT VlmCptCityColorRampItem : public VlmCptCityDataItem
{
    Q_OBJECT

  public:
    VlmCptCityColorRampItem( VlmCptCityDataItem *parent, const QString &name, const QString &path,
                             const QString &variantName = QString(), bool initialize = false );
    VlmCptCityColorRampItem( VlmCptCityDataItem *parent, const QString &name, const QString &path,
                             const QStringList &variantList, bool initialize = false );

    //! Reads the ramp's gradient file and fills the item's texts.
    void init();
    int leafCount() const override { return 1; }
    bool equal( const VlmCptCityDataItem *other ) override;
    const VlmCptCityColorRamp &ramp() const { return mRamp; }
    QIcon icon() override;
    QIcon icon( QSize size ) override;

  private:
    bool mInitialized = false;
    VlmCptCityColorRamp mRamp;
    QList<QIcon> mIcons;
};

#endif // VLMCPTCITYCOLORRAMPITEM_H
