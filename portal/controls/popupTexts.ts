import type { InjectionKey } from 'vue'

/** The popup's own button texts when a popup names none; the app provides them in its language. */
export interface PopupTexts {
  confirm(): string
  cancel(): string
}

export const popupTextsKey: InjectionKey<PopupTexts> = Symbol('popupTexts')

export const vietnamesePopupTexts: PopupTexts = { confirm: () => 'Xác nhận', cancel: () => 'Hủy' }
