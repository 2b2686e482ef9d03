// The kit that every screen of the page is built with, in one import.
export { makeElement, appendChildren, type Attrs, type AttrValue, type Child } from './element';
export { errorText } from './error-text';
export { makeIcon, hasIcon, iconNames } from './icons';
export { relativeTime } from './relative-time';
export { choiceDialog, type ChoiceButton, type ChoiceDialogOptions, type ButtonKind } from './choice-dialog';
export { toast, placeToasts, maxToasts, type ToastKind } from './toast';
export { openModal, type Modal, type ModalOptions } from './modal';
export { formatFieldNumber, parseFieldNumber } from './field-number';
export {
  numberField,
  textField,
  selectField,
  segmentedField,
  checkboxField,
  formSection,
  type NumberFieldOptions,
  type FieldOption,
} from './form-fields';
export { promptText } from './prompt-text';
export { popupMenu, isPopupMenuOpen, type MenuItem, type MenuSection } from './popup-menu';
export { rectsOverlap, findFreeTop, chooseFreeSpot, type ScreenRect } from './placement';
