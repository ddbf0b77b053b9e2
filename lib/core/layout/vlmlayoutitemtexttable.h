#ifndef VLMLAYOUTITEMTEXTTABLE_H
#define VLMLAYOUTITEMTEXTTABLE_H

#include "velm_core.h"
#include "vlmlayouttable.h"

#include <QStringList>

//! A layout table subclass that displays rows of text given to it.
class VELM_CORE_EXPORT VlmLayoutItemTextTable : public VlmLayoutTable
{
    Q_OBJECT

  public:
    VlmLayoutItemTextTable( VlmLayout *layout );

    //! A new text table for \a layout; the caller owns it.
    static VlmLayoutItemTextTable *create( VlmLayout *layout );

    int type() const override;
    QIcon icon() const override;
    QString displayName() const override;

    //! Appends a row (setContents() is faster for many rows).
    void addRow( const QStringList &row );
    //! Replaces every row.
    void setContents( const QVector<QStringList> &contents );

    bool getTableContents( VlmLayoutTableContents &contents ) override;

  protected:
    bool writePropertiesToElement( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &itemElem, const QDomDocument &doc, const VlmReadWriteContext &context ) override;

  private:
    QVector<QStringList> mRowText;
};

#endif // VLMLAYOUTITEMTEXTTABLE_H
