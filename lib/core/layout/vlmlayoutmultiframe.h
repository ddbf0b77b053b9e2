#ifndef VLMLAYOUTMULTIFRAME_H
#define VLMLAYOUTMULTIFRAME_H

#include "velm_core.h"
#include "vlmlayoutobject.h"
#include "vlmlayoutundoobjectinterface.h"

#include <QIcon>

/**
 * The base of layout items whose content flows through several frames (tables, HTML). The
 * layout holds its multiframes; the frames that show them are layout items.
 */
class VELM_CORE_EXPORT VlmLayoutMultiFrame : public VlmLayoutObject, public VlmLayoutUndoObjectInterface
{
    Q_OBJECT

  public:
    explicit VlmLayoutMultiFrame( VlmLayout *layout );

    //! The multiframe type id (VlmLayoutItemRegistry::ItemType).
    virtual int type() const = 0;

    virtual QIcon icon() const;

    //! The unique identifier given to the multiframe on creation.
    QString uuid() const { return mUuid; }

    //! The multiframe's state as a "LayoutMultiFrame" element under \a parentElement.
    bool writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const;
    bool readXml( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context );

    VlmAbstractLayoutUndoCommand *createCommand( const QString &text, int id, QUndoCommand *parent = nullptr ) override;

  protected:
    virtual bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const;
    virtual bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context );

  private:
    QString mUuid;
};

#endif // VLMLAYOUTMULTIFRAME_H
