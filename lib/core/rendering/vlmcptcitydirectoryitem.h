#ifndef VLMCPTCITYDIRECTORYITEM_H
#define VLMCPTCITYDIRECTORYITEM_H

#include "vlmcptcitycollectionitem.h"

#include <QMap>
#include <QStringList>

/**
 * A directory of a cpt-city archive: its sub-directories and the colour ramps of its SVG
 * gradient files. The path is relative to the archive's base folder.
 */
class VELM_CORE_EXPORT VlmCptCityDirectoryItem : public VlmCptCityCollectionItem
{
    Q_OBJECT

  public:
    VlmCptCityDirectoryItem( VlmCptCityDataItem *parent, const QString &name, const QString &path );

    QVector<VlmCptCityDataItem *> createChildren() override;
    bool equal( const VlmCptCityDataItem *other ) override;

    //! A new item for the archive path \a path: a directory, or null when nothing is there; the caller owns it.
    static VlmCptCityDataItem *dataItem( VlmCptCityDataItem *parent, const QString &name, const QString &path );

  protected:
    //! The names of the sub-directories that hold gradients.
    QStringList dirEntries() const;
    //! The colour ramps of the directory: each scheme (path and name up to its variant) with its variants.
    QMap< QString, QStringList > rampsMap();

    QMap< QString, QStringList > mRampsMap;
};

#endif // VLMCPTCITYDIRECTORYITEM_H
