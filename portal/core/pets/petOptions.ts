import type { Option } from '@/controls/comboBox'
import type { BadgeVariant } from '@/controls/AppBadge.vue'
import { formatNumber } from '@/controls/numberField'

/** Species codes offered by the species picker; staff may type any other species. */
export const speciesOptions: Option[] = [
  { value: 'DOG', label: 'Chó' },
  { value: 'CAT', label: 'Mèo' },
  { value: 'BIRD', label: 'Chim' },
  { value: 'RABBIT', label: 'Thỏ' },
  { value: 'FISH', label: 'Cá' },
]

/** The species as staff read it everywhere a pet, booking or record names it. */
export function speciesLabel(species: string | null | undefined): string {
  const text = species ?? ''
  if (text === '') return 'Chưa rõ'
  if (text === 'OTHER') return 'Khác'
  return speciesOptions.find((o) => o.value === text)?.label ?? text
}

export const genderOptions: Option[] = [
  { value: 'MALE', label: 'Đực' },
  { value: 'FEMALE', label: 'Cái' },
  { value: 'UNKNOWN', label: 'Chưa rõ' },
]

export function genderLabel(gender: string | null | undefined): string {
  if (gender === 'MALE') return 'Đực'
  if (gender === 'FEMALE') return 'Cái'
  return 'Chưa rõ'
}

const healthStates: Record<string, { label: string; variant: BadgeVariant }> = {
  STABLE: { label: 'Ổn định', variant: 'success' },
  MONITORING: { label: 'Đang theo dõi', variant: 'warning' },
  AT_RISK: { label: 'Cần chú ý', variant: 'danger' },
}

/** Unknown or missing states read as stable: the service sets them, staff never type them. */
export function healthBadge(status: string | null | undefined): { label: string; variant: BadgeVariant } {
  return healthStates[status ?? ''] ?? healthStates.STABLE!
}

const breed = (label: string, value = label): Option => ({ label, value })

const breedLists: Record<string, Option[]> = {
  DOG: [
    breed('Poodle'), breed('Phốc sóc (Pomeranian)', 'Pomeranian'), breed('Chihuahua'), breed('Corgi'),
    breed('Golden Retriever'), breed('Labrador Retriever'), breed('Husky Sibir'), breed('Alaskan Malamute'),
    breed('Phú Quốc'), breed('Becgie Đức (German Shepherd)', 'German Shepherd'), breed('Bulldog Pháp'),
    breed('Bulldog Anh'), breed('Shiba Inu'), breed('Border Collie'), breed('Rottweiler'), breed('Pug'),
    breed('Chó ta / chó cỏ', 'Chó ta'),
  ],
  CAT: [
    breed('Mèo Anh lông ngắn (British Shorthair)', 'British Shorthair'),
    breed('Mèo Anh lông dài (British Longhair)', 'British Longhair'), breed('Mèo ta / Mèo mướp', 'Mèo ta'),
    breed('Munchkin'), breed('Ba Tư (Persian)', 'Ba Tư'), breed('Scottish Fold'), breed('Maine Coon'),
    breed('Xiêm (Siamese)', 'Xiêm'), breed('Ragdoll'), breed('Sphynx (không lông)', 'Sphynx'), breed('Bengal'),
    breed('Abyssinian'),
  ],
  BIRD: [
    breed('Vẹt Yến Phụng (Budgerigar)', 'Vẹt Yến Phụng'), breed('Vẹt Xích (Lovebird)', 'Vẹt Xích'),
    breed('Vẹt Mã Lai (Cockatiel)', 'Vẹt Mã Lai'), breed('Chào Mào'), breed('Chích Chòe Lửa'),
    breed('Yến Hót (Canary)', 'Yến Hót'), breed('Vẹt Xám Châu Phi'), breed('Bồ Câu'),
  ],
  RABBIT: [
    breed('Thỏ Lop (tai cụp)', 'Thỏ Lop'), breed('Thỏ Hà Lan (Dutch)', 'Thỏ Hà Lan'), breed('Thỏ Angora'),
    breed('Thỏ New Zealand'), breed('Thỏ Rex'), breed('Thỏ ta'),
  ],
  FISH: [
    breed('Cá Betta (Cá Xiêm)', 'Cá Betta'), breed('Cá Vàng (Goldfish)', 'Cá Vàng'), breed('Cá Koi'),
    breed('Cá Rồng'), breed('Cá La Hán'), breed('Cá Neon'), breed('Cá Bảy Màu (Guppy)', 'Cá Bảy Màu'),
  ],
}

/** Breeds offered for a species, typed in any case; none for other species (free text stays possible). */
export function breedOptions(species: unknown): Option[] {
  return typeof species === 'string' ? breedLists[species.toUpperCase()] ?? [] : []
}

export const allergySuggestions: Option[] = [
  'Hải sản', 'Phấn hoa', 'Bụi', 'Sữa', 'Thuốc kháng sinh', 'Lông vũ', 'Cỏ', 'Ve rận', 'Hóa chất tẩy rửa',
  'Ngũ cốc', 'Trứng', 'Đậu nành', 'Thịt bò', 'Thịt gà',
].map((text) => ({ label: text, value: text }))

/** The chosen allergies as the one text the service stores; undefined when none was chosen. */
export function joinAllergies(allergies: readonly unknown[]): string | undefined {
  const items = allergies.map((a) => String(a).trim()).filter((a) => a !== '')
  return items.length ? items.join(', ') : undefined
}

/** "6,5 kg", or "Chưa rõ" when the weight is missing or 0. */
export function weightText(weightKg: number | null | undefined): string {
  return weightKg ? `${formatNumber(weightKg)} kg` : 'Chưa rõ'
}
