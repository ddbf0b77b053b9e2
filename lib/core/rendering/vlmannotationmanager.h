#ifndef VLMANNOTATIONMANAGER_H
#define VLMANNOTATIONMANAGER_H

#include "velm_core.h"

#include <QList>
#include <QObject>

class QDomDocument;
class QDomElement;
class VlmAnnotation;
class VlmProject;
class VlmReadWriteContext;

/**
 * Holds the annotations of a project and owns them; saves them to and restores them from XML.
 * Usually not constructed directly but reached through VlmProject::annotationManager().
 */
class VELM_CORE_EXPORT VlmAnnotationManager : public QObject
{
    Q_OBJECT

  public:
    //! Constructor for VlmAnnotationManager; the project becomes its parent.
    explicit VlmAnnotationManager( VlmProject *project = nullptr );
    ~VlmAnnotationManager() override;

    //! Adds an annotation (taking ownership); false when it is null or held already.
    bool addAnnotation( VlmAnnotation *annotation );
    //! Removes and deletes an annotation; false when the manager does not hold it or its removal runs already.
    bool removeAnnotation( VlmAnnotation *annotation );
    //! Removes and deletes all annotations.
    void clear();
    QList<VlmAnnotation *> annotations() const { return mAnnotations; }
    /**
     * Clones of all annotations; the caller owns them. An annotation whose clone() gives no
     * new copy, or one that another object keeps (see VlmAnnotationCopies), is left out with a
     * message naming its kind; a clone whose parent is a plain QObject leaves that parent.
     * The annotations held when the call begins are copied: one that a clone() removes or
     * deletes before its turn is left out with a message, one that a clone() adds is not
     * copied in this call (see VlmAnnotationCopies::copiesOf()).
     */
    QList<VlmAnnotation *> cloneAnnotations() const;
    //! Restores the annotations of the element (an "Annotations" element or its parent).
    bool readXml( const QDomElement &element, const VlmReadWriteContext &context );
    //! An "Annotations" element of \a doc with the manager's annotations.
    QDomElement writeXml( QDomDocument &doc, const VlmReadWriteContext &context ) const;

  signals:
    void annotationAdded( VlmAnnotation *annotation );
    void annotationAboutToBeRemoved( VlmAnnotation *annotation );
    void annotationRemoved();

  private:
    QList<VlmAnnotation *> mAnnotations;
    //! Annotations whose removal is running: a slot of its signals cannot remove them again.
    QList<VlmAnnotation *> mRemoving;
};

#endif // VLMANNOTATIONMANAGER_H
